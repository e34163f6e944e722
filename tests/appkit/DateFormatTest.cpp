#include "appkit/DateFormat.h"

#include <gtest/gtest.h>

TEST(DateFormat, MediumDateAndShortTimeInTheLocale) {
    const QDateTime moment(QDate(2020, 1, 3), QTime(9, 41), Qt::LocalTime);
    struct Case {
        const char* locale;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"en_US", "Jan 3, 2020", "9:41"},
        {"en_GB", "3 Jan 2020", "09:41"},
        {"de_DE", "3. Jan. 2020", "09:41"},
        {"ja_JP", "2020年1月3日", "9:41"},
    };
    for (const Case& c : cases) {
        const QString text = appkit::formatMediumDateShortTime(moment, QLocale(c.locale));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.date) + " "))
            << c.locale << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(c.time)) << c.locale << ": " << text.toStdString();
    }
}
