#include "appkit/DateFormat.h"

#include <gtest/gtest.h>

// The clock's text: the locale's medium date and its short time, never seconds.
TEST(DateFormat, MediumDateAndShortTimeInTheLocale) {
    const QDateTime moment(QDate(2020, 1, 3), QTime(9, 41, 27), Qt::LocalTime);
    struct Case {
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        {"en_US", "Jan 3, 2020 9:41 AM"},
        {"en_GB", "3 Jan 2020 09:41"},
        {"de_DE", "3. Jan. 2020 09:41"},
        // Months are numbers here: the medium date is numeric with the year in full.
        {"ja_JP", "2020/01/03 9:41"},
        {"ko_KR", "2020. 1. 3. 오전 9:41"},
        // Quoted literals stay as they are.
        {"pt_BR", "3 de jan. de 2020 09:41"},
        // The C locale's short time holds seconds.
        {"C", "3 Jan 2020 09:41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appkit::formatMediumDateShortTime(moment, QLocale(QString::fromLatin1(c.locale)))
                      .toStdString(),
                  c.text)
            << c.locale;
    }
}

TEST(DateFormat, ShortTimeDropsSecondsOnly) {
    EXPECT_EQ(appkit::shortTimeFormat(QLocale::c()), "HH:mm");
    EXPECT_EQ(appkit::shortTimeFormat(QLocale(QStringLiteral("fi_FI"))), "H.mm");
    EXPECT_EQ(appkit::shortTimeFormat(QLocale(QStringLiteral("en_US"))), "h:mm AP");
}
