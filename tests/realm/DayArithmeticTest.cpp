// Day counts to a deadline, in a time zone with summer time.
#include "Realm/DayArithmetic.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The whole suite runs with the process time zone set to Berlin, so text without an offset parses
// as Berlin local time and the summer-time cases below fall on real changes of offset.
class DayArithmeticTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // tzset makes the C library read the new TZ now, before any test converts a time.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    // Text with no offset gives a local time; text ending in Z gives a UTC time, which
    // remainingDays must still count in Berlin days.
    static QDateTime local(const char* text) {
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    }
};

TEST_F(DayArithmeticTest, CountsCalendarDays) {
    struct Case {
        const char* deadline;
        const char* from;
        int days;
    };
    // The count goes by calendar dates, not by 24-hour blocks: 23:59 to 00:00 the next day counts
    // 1, and noon on 30 March to noon on 31 March counts 1 although only 23 hours pass.
    const Case cases[] = {
        {"2024-06-10T23:59:00", "2024-06-10T00:01:00", 0},
        {"2024-06-11T00:00:00", "2024-06-10T23:59:00", 1},
        {"2024-06-09T00:00:01", "2024-06-10T12:00:00", -1},
        {"2024-06-09T23:59:59", "2024-06-10T00:00:00", -1},
        {"2024-05-11T18:00:00", "2024-06-10T09:00:00", -30},
        // Over the change to summer time (31 March, a 23-hour day) and back (27 October).
        {"2024-04-01T00:00:00", "2024-03-30T12:00:00", 2},
        {"2024-03-31T12:00:00", "2024-03-30T12:00:00", 1},
        {"2024-10-28T00:00:00", "2024-10-26T23:00:00", 2},
        {"2024-06-10T22:30:00Z", "2024-06-10T12:00:00", 1}, // 00:30 on the 11th in Berlin
    };
    for (const Case& c : cases)
        EXPECT_EQ(remainingDays(local(c.deadline), local(c.from)), c.days)
            << c.deadline << " from " << c.from;
    // The one-argument form counts from the current time, so these hold on any day the test runs.
    EXPECT_EQ(remainingDays(QDateTime::currentDateTime()), 0);
    EXPECT_EQ(remainingDays(QDateTime::currentDateTime().addDays(3)), 3);
}

TEST_F(DayArithmeticTest, StartOfDayIsLocalMidnight) {
    EXPECT_EQ(startOfDay(local("2024-06-10T00:00:00")), local("2024-06-10T00:00:00"));
    EXPECT_EQ(startOfDay(local("2024-06-10T17:45:12.500")), local("2024-06-10T00:00:00.000"));
    EXPECT_EQ(startOfDay(local("2024-03-31T12:00:00")).toString(Qt::ISODate),
              "2024-03-31T00:00:00");
    // Midnight of 31 March comes before the change, so it is still in winter time, UTC+1.
    EXPECT_EQ(startOfDay(local("2024-03-31T12:00:00")).offsetFromUtc(), 3600);
}

} // namespace
