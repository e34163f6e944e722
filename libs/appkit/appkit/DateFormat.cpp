#include "appkit/DateFormat.h"

#include <QRegularExpression>

namespace appkit {

// Qt offers short and long formats only; the long one without its weekday and with the month
// abbreviated is the medium one of the locale's own order and separators.
QString mediumDateFormat(const QLocale& locale) {
    static const QRegularExpression leadingWeekday(QStringLiteral("^dddd[\\s,.、]*"));
    static const QRegularExpression weekday(QStringLiteral("[\\s,.、]*dddd"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(leadingWeekday);
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return format.trimmed();
}

QString formatMediumDateShortTime(const QDateTime& moment, const QLocale& locale) {
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace appkit
