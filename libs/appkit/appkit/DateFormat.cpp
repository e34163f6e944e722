#include "appkit/DateFormat.h"

#include <QRegularExpression>
#include <QStringList>

namespace appkit {

namespace {

// Applies `change` to the parts of a format outside its quoted literals ("d 'de' MMM").
template <typename Change> QString outsideQuotes(const QString& format, Change change) {
    QStringList parts = format.split(QLatin1Char('\''));
    for (qsizetype i = 0; i < parts.size(); i += 2)
        change(parts[i]);
    return parts.join(QLatin1Char('\''));
}

bool namesMonths(const QString& format) {
    bool named = false;
    outsideQuotes(format, [&](QString& part) { named = named || part.contains(u"MMM"); });
    return named;
}

} // namespace

// Qt offers a short and a long format only. Where the long one names the month, that without its
// weekday and with the month abbreviated is the medium one in the locale's own order and
// separators; where months are numbers (Japanese, Chinese), the medium form is the short one
// with the year in full.
QString mediumDateFormat(const QLocale& locale) {
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    if (!namesMonths(longFormat)) {
        static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
        return outsideQuotes(locale.dateFormat(QLocale::ShortFormat),
                             [](QString& part) { part.replace(shortYear, QStringLiteral("yyyy")); })
            .trimmed();
    }
    static const QRegularExpression leadingWeekday(QStringLiteral("^dddd[\\s,.、]*"));
    static const QRegularExpression weekday(QStringLiteral("[\\s,.、]*dddd"));
    return outsideQuotes(longFormat,
                         [](QString& part) {
                             part.remove(leadingWeekday);
                             part.remove(weekday);
                             part.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
                         })
        .trimmed();
}

// Some locales' short time carries seconds (the C locale's is "HH:mm:ss"); a clock to the minute
// shows none.
QString shortTimeFormat(const QLocale& locale) {
    static const QRegularExpression seconds(QStringLiteral("[^\\w\\s]?s{1,2}"));
    return outsideQuotes(locale.timeFormat(QLocale::ShortFormat),
                         [](QString& part) { part.remove(seconds); })
        .trimmed();
}

QString formatMediumDateShortTime(const QDateTime& moment, const QLocale& locale) {
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), shortTimeFormat(locale));
}

} // namespace appkit
