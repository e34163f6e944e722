// The clock label and the hourly deadline check.
#include "VcFixture.h"

#include "StdoutCapture.h"
#include "TestSupport.h"
#include "Views/DesktopControls.h"
#include "Views/ViewColors.h"

#include <appkit/DateFormat.h>

#include <QTimer>

namespace {

using TimersTest = VcFixture;

TEST_F(TimersTest, TheClockShowsTheCurrentMomentEverySecond) {
    const QDateTime moment(QDate(2024, 3, 7), QTime(9, 41));
    // A fixed clock makes the label's text predictable.
    vc->currentDate = [moment] { return moment; };
    EXPECT_EQ(vc->dateTimer->interval(), 1000);
    // Firing the timer makes one tick; the timer keeps running afterwards, so the clock repeats
    // every 1000 ms.
    ASSERT_TRUE(corvtest::fireTimer(vc->dateTimer));
    EXPECT_TRUE(vc->dateTimer->isActive());
    EXPECT_EQ(vc->currentDateAndTimerLabel->stringValue(),
              appkit::formatMediumDateShortTime(moment));
}

TEST_F(TimersTest, TheDeadlineCheckRecoloursShownCountersWithoutAReload) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    const TaskItem task = addTask(client.id, QStringLiteral("task"), false, daysFromNow(5));
    // This client has an open task without a deadline and a done task with one.
    const ClientItem doneOnly = addClient(QStringLiteral("Done only"));
    addTask(doneOnly.id, QStringLiteral("open"));
    const TaskItem finished = addTask(doneOnly.id, QStringLiteral("done"), true, daysFromNow(5));
    loadClients();
    ClientCellView* cell = clientCell(0);
    ClientCellView* doneOnlyCell = clientCell(1);
    // Counter colour for an open task whose deadline is five days away.
    EXPECT_EQ(cell->taskCounterLabel()->backgroundColor(), rgb(0.46, 0.66, 0.72));
    // The deadline check repeats once an hour: 3600 × 1000 ms.
    EXPECT_EQ(vc->checkDeadlineTimer->interval(), 3600 * 1000);

    // A day later the deadline is four days away; the shown cells are recoloured in place.
    ASSERT_TRUE(updateTaskDeadLine(task.id, daysFromNow(4)));
    // The done task's deadline moves to today, yet its client's counter keeps its colour, so the
    // check leaves done tasks out.
    ASSERT_TRUE(updateTaskDeadLine(finished.id, daysFromNow(0)));
    StdoutCapture output;
    // Becoming active runs the deadline check at once, without waiting for the hourly timer and
    // without reloading the lists.
    vc->didBecomeActive();
    EXPECT_EQ(cell->taskCounterLabel()->backgroundColor(), rgb(0.86, 0.68, 0.26));
    EXPECT_EQ(doneOnlyCell->taskCounterLabel()->backgroundColor(), rgb(0.46, 0.66, 0.72));
    const QStringList lines = output.lines();
    const qsizetype active = lines.indexOf("app is active now!");
    ASSERT_GE(active, 0);
    // The check's line comes straight after the activation line.
    EXPECT_EQ(lines.value(active + 1), "check deadline now!");
}

} // namespace
