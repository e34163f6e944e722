// What the four tables show per row: client counters and their deadline colours, task rows'
// deadline colours, and the selection marks that survive a reload.
#include "VcFixture.h"

#include "TestSupport.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"
#include "Views/ViewColors.h"

namespace {

// The red every overdue, due-today and due-tomorrow deadline is expected to show, on the client
// counter and on the task row alike.
const QColor red = rgb(0.9, 0.41, 0.41);
const QColor amber = rgb(0.86, 0.68, 0.26);
// Counter blue and date blue differ in their green channel, so the counter and the task row are
// checked against separate values and a swap between them fails.
const QColor counterBlue = rgb(0.46, 0.66, 0.72);
// The counter's colour when the client has no open task at all.
const QColor counterIdle = rgb(0.75, 0.81, 0.82);
const QColor dateBlue = rgb(0.46, 0.65, 0.72);

// One task to add; an empty dueInDays adds it with no deadline.
struct OpenTask {
    bool done;
    std::optional<int> dueInDays;
};

// One counter case: the tasks to add, the text the counter must show and its background colour.
struct CounterCase {
    const char* name;
    std::vector<OpenTask> tasks;
    QString count;
    QColor colour;
};

// Lets gtest print a failing case by its name instead of the struct's bytes.
void PrintTo(const CounterCase& c, std::ostream* out) {
    *out << c.name;
}

class ClientCounter : public VcFixture, public ::testing::WithParamInterface<CounterCase> {};

// The counter counts only tasks not done, and its colour comes from the nearest deadline among
// them: with deadlines 1 and 9 days away, the 1 decides and the counter is red.
TEST_P(ClientCounter, ShowsOpenTasksColouredByTheNearestDeadline) {
    const CounterCase& c = GetParam();
    const ClientItem client = addClient(QStringLiteral("Client"));
    for (const OpenTask& task : c.tasks) {
        // A given day offset becomes a moment through daysFromNow; an empty offset is passed on as
        // no deadline.
        addTask(client.id, QStringLiteral("task"), task.done,
                task.dueInDays ? std::optional(daysFromNow(*task.dueInDays)) : std::nullopt);
    }
    // The clients are loaded only after every task is added, so the counter already counts them
    // all.
    loadClients();
    ClientCellView* cell = clientCell(0);
    // Stops the case before a null cell would be dereferenced.
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->taskCounterLabel()->stringValue(), c.count);
    EXPECT_EQ(cell->taskCounterLabel()->backgroundColor(), c.colour);
}

// Together the cases fix the counter's bands: up to one day left, overdue included, is red; two to
// four days is amber; five or more, or no deadline, is blue; a done task's deadline is ignored.
INSTANTIATE_TEST_SUITE_P(
    Bands, ClientCounter,
    ::testing::Values(
        CounterCase{"NoTasks", {}, "0", counterIdle},
        CounterCase{"OpenWithoutDeadline", {{false, {}}, {false, {}}}, "2", counterBlue},
        CounterCase{"DueTomorrow", {{false, 1}, {false, 9}}, "2", red},
        CounterCase{"Overdue", {{false, -3}}, "1", red},
        CounterCase{"DueInFourDays", {{false, 4}}, "1", amber},
        CounterCase{"DueInTwoDays", {{false, 2}}, "1", amber},
        CounterCase{"DueInFiveDays", {{false, 5}}, "1", counterBlue},
        CounterCase{"OnlyADoneTaskHasADeadline", {{true, 0}, {false, {}}}, "1", counterBlue}),
    [](const ::testing::TestParamInfo<CounterCase>& param) {
        // The case name becomes the test name, so each name must be unique and made of letters
        // only.
        return std::string(param.param.name);
    });

// One task row case: whether the task is done, its deadline in days from now and the colour the
// date must show.
struct DateCase {
    const char* name;
    bool done;
    int dueInDays;
    QColor colour;
};

void PrintTo(const DateCase& c, std::ostream* out) {
    *out << c.name;
}

class TaskDeadline : public VcFixture, public ::testing::WithParamInterface<DateCase> {};

TEST_P(TaskDeadline, DateIsColouredByTheDaysLeft) {
    const DateCase& c = GetParam();
    const ClientItem client = addClient(QStringLiteral("Client"));
    const QDateTime due = daysFromNow(c.dueInDays);
    addTask(client.id, QStringLiteral("task"), c.done, due);
    // Loads with SortType::allTasks; the DoneAndOverdue case expects its done task to appear as
    // row 0.
    vc->loadTasks(client.id, SortType::allTasks);
    TaskCellView* cell = taskCell(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->deadLineColor(), c.colour);
    // The text is checked against deadLineTextFor on the same moment, so the format itself is not
    // pinned here, only that the cell uses it.
    EXPECT_EQ(cell->deadLineText(), TaskCellView::deadLineTextFor(due));
}

// The row's bands match the counter's, except that a done task shows blue whatever its deadline:
// the done task two days overdue is dateBlue, not red.
INSTANTIATE_TEST_SUITE_P(
    Bands, TaskDeadline,
    ::testing::Values(DateCase{"Today", false, 0, red}, DateCase{"Tomorrow", false, 1, red},
                      DateCase{"Yesterday", false, -1, red}, DateCase{"InTwoDays", false, 2, amber},
                      DateCase{"InFourDays", false, 4, amber},
                      DateCase{"InFiveDays", false, 5, dateBlue},
                      DateCase{"DoneAndOverdue", true, -2, dateBlue}),
    [](const ::testing::TestParamInfo<DateCase>& param) { return std::string(param.param.name); });

using DataSourceTest = VcFixture;

// reloadData makes the tables ask for their rows again; the marks must come back from the
// selection the controller kept, not from earlier cells.
TEST_F(DataSourceTest, SelectionMarksSurviveAReload) {
    const ClientItem first = addClient(QStringLiteral("First"));
    const ClientItem second = addClient(QStringLiteral("Second"));
    addTask(second.id, QStringLiteral("a"));
    addTask(second.id, QStringLiteral("b"));
    loadClients();
    // Row 1 is the second client, whose tasks "a" and "b" fill the task list; task row 1 is "b".
    vc->clientListTableView->selectRow(1);
    vc->taskListTableView->selectRow(1);
    // Choosing the task row must have set selectedTaskItem before the reload is tried.
    ASSERT_TRUE(vc->selectedTaskItem);

    vc->clientListTableView->reloadData();
    vc->taskListTableView->reloadData();
    // Only the chosen client's status bar takes selectedStatusColor; the other rows' bars stay
    // transparent.
    EXPECT_EQ(clientCell(1)->statusBar()->layerStyle().backgroundColor,
              ClientCellView::selectedStatusColor());
    EXPECT_EQ(clientCell(0)->statusBar()->layerStyle().backgroundColor, QColor(Qt::transparent));
    EXPECT_TRUE(taskCell(1)->isSelectedStyle());
    EXPECT_FALSE(taskCell(0)->isSelectedStyle());
    // The first client only takes row 0 so the chosen one sits at row 1; Q_UNUSED keeps the
    // compiler quiet about it.
    Q_UNUSED(first);
}

// The search table shows the very widget stored by addSearchTaskItem, and a reload hands back that
// same widget instead of a new one.
TEST_F(DataSourceTest, SearchResultRowsAreTheStoredCells) {
    const ClientItem client = addClient(QStringLiteral("Client"));
    const TaskItem task = addTask(client.id, QStringLiteral("found"));
    vc->addSearchTaskItem(vc->makeTaskRowCell(task));
    vc->taskSearchResultTableView->reloadData();
    QWidget* shown = vc->taskSearchResultTableView->viewAtColumn(0, 0, true);
    EXPECT_EQ(shown, vc->searchTaskItems.front().data());
    vc->taskSearchResultTableView->reloadData();
    EXPECT_EQ(vc->taskSearchResultTableView->viewAtColumn(0, 0, true), shown);
    // Rows beyond the stored cells get an empty view and a sound height.
    const std::unique_ptr<QWidget> beyond(vc->viewForRow(*vc->taskSearchResultTableView, 3));
    // A row past the one stored cell gets a separate widget, which the test owns and deletes.
    EXPECT_NE(beyond.get(), shown);
    // The height must stay positive for a row with no stored cell.
    EXPECT_GT(vc->heightOfRow(*vc->taskSearchResultTableView, 3), 0);
}

} // namespace
