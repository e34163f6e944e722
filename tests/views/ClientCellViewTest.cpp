/*
 * Checks the client row: where the status bar, name and task counter sit as the row is resized,
 * and the counter colour chosen from a count and a nearest deadline. buildRow sizes the cell
 * first, then sets up the bar, the name and the counter in that order. The parameterised test
 * applies the count before any deadline.
 */
#include "Views/ClientCellView.h"
#include "Views/DesktopControls.h"
#include "Views/ViewColors.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

void buildRow(ClientCellView& cell) {
    cell.resize(220, 30);
    cell.setupStatusBar();
    cell.setupClientNameLabel(QStringLiteral("Acme"));
    cell.setupTaskCounterLabel();
}

TEST(ClientCellView, PlacesTheBarTheNameAndTheCounter) {
    ClientCellView cell;
    buildRow(cell);
    EXPECT_EQ(cell.statusBar()->geometry(), QRect(0, 0, 4, 30));
    // The name starts after the 4-point bar plus 9 points, at 13, and is centred at (30 - 18) / 2
    // = 6.
    EXPECT_EQ(cell.label()->geometry(), QRect(4 + 9, 6, 160, 18));
    // The counter keeps 8 points off the row's right edge.
    EXPECT_EQ(cell.taskCounterLabel()->geometry(), QRect(220 - 8 - 30, 6, 30, 18));
    EXPECT_EQ(cell.label()->stringValue(), "Acme");
    EXPECT_TRUE(cell.label()->isEditable());
    EXPECT_FALSE(cell.taskCounterLabel()->isEditable());
    EXPECT_EQ(cell.taskCounterLabel()->stringValue(), "0");

    cell.show();
    cell.resize(300, 40);
    // In a 40-point row both labels move to (40 - 18) / 2 = 11, and the counter keeps to the right
    // edge.
    EXPECT_EQ(cell.taskCounterLabel()->geometry(), QRect(300 - 8 - 30, 11, 30, 18));
    EXPECT_EQ(cell.label()->geometry(), QRect(4 + 9, 11, 160, 18));

    // A row too narrow for both gives way in the name, which stops 8 points before the counter.
    cell.resize(200, 40);
    EXPECT_EQ(cell.taskCounterLabel()->geometry(), QRect(200 - 8 - 30, 11, 30, 18));
    // At 200 the counter starts at 162, and the name shrinks to 141, ending at 154, 8 points
    // before it. Widening the row back gives the name its 160 again.
    EXPECT_EQ(cell.label()->geometry(), QRect(4 + 9, 11, 200 - 8 - 30 - 8 - 13, 18));
    cell.resize(300, 40);
    EXPECT_EQ(cell.label()->width(), 160);
}

struct CounterCase {
    const char* name;
    int count;
    // When this is empty, setCounterDeadlineColor is never called, so only the count decides the
    // colour.
    std::optional<int> daysToDeadline;
    QColor background;
};

class CounterColourTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterColourTest, ColoursTheCounterByCountAndNearestDeadline) {
    const CounterCase& c = GetParam();
    ClientCellView cell;
    buildRow(cell);
    // As the owners do: the count first, the deadline only when there is one.
    cell.setRemainingTaskCount(c.count);
    if (c.daysToDeadline)
        cell.setCounterDeadlineColor(*c.daysToDeadline);
    EXPECT_EQ(cell.taskCounterLabel()->backgroundColor(), c.background);
    EXPECT_EQ(cell.taskCounterLabel()->stringValue(), QString::number(c.count));
    EXPECT_EQ(cell.taskCounterLabel()->textColor(), QColor(Qt::white));
    EXPECT_EQ(cell.remainingTask(), c.count);
}

// The cases pair counts and deadlines with colours. A count of 0 gives a pale fill, a count with
// no deadline a blue one, and a deadline tomorrow or overdue gives red. Three days out gives
// amber, and five days out the same blue as no deadline. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Counters, CounterColourTest,
    ::testing::Values(CounterCase{"noOpenTask", 0, std::nullopt, rgb(0.75, 0.81, 0.82)},
                      CounterCase{"noDeadline", 3, std::nullopt, rgb(0.46, 0.66, 0.72)},
                      CounterCase{"dueTomorrow", 3, 1, rgb(0.9, 0.41, 0.41)},
                      CounterCase{"overdue", 1, -2, rgb(0.9, 0.41, 0.41)},
                      CounterCase{"dueInThreeDays", 2, 3, rgb(0.86, 0.68, 0.26)},
                      CounterCase{"dueInFiveDays", 2, 5, rgb(0.46, 0.66, 0.72)}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
