#pragma once

#include "Views/ViewColors.h"

// Colour of a deadline by the whole days left to it: 1 or fewer (today, tomorrow, overdue) red,
// 2 to 4 amber, later the given blue (task rows and client counters use slightly different
// blues).
inline QColor deadlineColor(int remainingDays, const QColor& laterColor) {
    if (remainingDays <= 1)
        return rgb(0.9, 0.41, 0.41);
    if (remainingDays <= 4)
        return rgb(0.86, 0.68, 0.26);
    return laterColor;
}
