#include "Realm/DayArithmetic.h"

QDateTime startOfDay(const QDateTime& date) {
    return date.toLocalTime().date().startOfDay();
}

int remainingDays(const QDateTime& deadline, const std::optional<QDateTime>& from) {
    const QDate start = (from ? *from : QDateTime::currentDateTime()).toLocalTime().date();
    // Calendar days, not elapsed seconds / 86400: a day of 23 or 25 hours still counts as one.
    return int(start.daysTo(deadline.toLocalTime().date()));
}
