#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace appkit {

// `moment` in local time as a medium date and a short time in `locale` ("Jan 3, 2020 9:41 AM",
// "2020年1月3日 9:41").
QString formatMediumDateShortTime(const QDateTime& moment, const QLocale& locale = QLocale());

// The locale's date format of medium length: month abbreviated, no weekday.
QString mediumDateFormat(const QLocale& locale);

} // namespace appkit
