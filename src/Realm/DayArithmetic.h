#pragma once

#include <QDateTime>

#include <optional>

// The first instant of the local calendar day of `date` (fractions of a second dropped too).
QDateTime startOfDay(const QDateTime& date);

// Calendar days from the day of `from` (now when absent) to the day of `deadline`: 0 today,
// 1 tomorrow, -1 yesterday, whatever the times of day and across changes to and from summer
// time.
int remainingDays(const QDateTime& deadline, const std::optional<QDateTime>& from = std::nullopt);
