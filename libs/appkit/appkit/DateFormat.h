#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace appkit {

// `moment` in local time as a medium date and a short time in `locale` ("Jan 3, 2020 9:41 AM",
// "2020/01/03 9:41", "3 Jan 2020 09:41" in the C locale).
QString formatMediumDateShortTime(const QDateTime& moment, const QLocale& locale = QLocale());

// The locale's date format of medium length, without a weekday: the month abbreviated where the
// locale names months ("MMM d, yyyy"), all numeric with the year in full where it numbers them
// ("yyyy/MM/dd").
QString mediumDateFormat(const QLocale& locale);

// The locale's short time format, hours and minutes only ("h:mm AP", "HH:mm").
QString shortTimeFormat(const QLocale& locale);

} // namespace appkit
