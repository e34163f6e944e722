// The client and task lists follow commits to the database, row by row.
#include "VcFixture.h"

#include "TestSupport.h"
#include "Views/CusNoteTextField.h"
#include "Views/TaskTableView.h"

#include <client/SyncUser.h>

#include <QtMath>

#include <functional>

namespace {

using LiveListsTest = VcFixture;

// loadClients runs before any client exists, so both rows have to reach the table through the live
// observation. Waiting for each count in turn makes the two inserts arrive as separate updates.
TEST_F(LiveListsTest, ClientListFollowsInsertsRenamesAndDeletions) {
    loadClients();
    const ClientItem acme = addClient(QStringLiteral("Acme"));
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 1));
    const ClientItem beta = addClient(QStringLiteral("Beta"));
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 2));
    EXPECT_EQ(clientNames(), (QStringList{"Acme", "Beta"}));

    ASSERT_TRUE(updateClientName(beta.id, QStringLiteral("Bravo")));
    // A rename keeps the row count at 2, so waitForRows cannot see it. The test polls the second
    // row's name until it reads "Bravo".
    ASSERT_TRUE(corvtest::waitUntil([this] { return clientNames().value(1) == "Bravo"; }));

    // Deleting the first row leaves "Bravo" as the only row, so it has to move up from row 1 to
    // row 0.
    ASSERT_TRUE(deleteClient(acme.id));
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 1));
    EXPECT_EQ(clientNames(), QStringList{"Bravo"});
}

// One parameter row of TaskListUpdates. The name becomes the test name and what PrintTo shows, and
// sortType is kept as an int and cast to SortType when the tasks are loaded.
struct TaskListCase {
    const char* name;
    int sortType;
    // Titles of the client's tasks, in order; a title starting with "+" is a done task.
    QStringList tasks;
    // Changes the tasks (by id, in the order above); runs without delivering notifications in
    // between, so its commits arrive as one update.
    std::function<void(const QStringList& ids)> change;
    // The titles the table must show after change, in row order. Its size is also the row count
    // the test waits for.
    QStringList shown;
};

// Googletest prints parameters through this overload in failure messages. Printing only the name
// keeps the std::function and the lists out of the output.
void PrintTo(const TaskListCase& c, std::ostream* out) {
    *out << c.name;
}

class TaskListUpdates : public VcFixture, public ::testing::WithParamInterface<TaskListCase> {};

// Tasks are written before loadClients and loadTasks, so the starting list comes from the first
// load and only the commits of c.change arrive as an update.
TEST_P(TaskListUpdates, TableAndRowDataMatchTheResult) {
    const TaskListCase& c = GetParam();
    const ClientItem client = addClient(QStringLiteral("Client"));
    QStringList ids;
    // title is taken by value so that its '+' can be stripped: "+c" becomes a task titled "c" with
    // done set.
    for (QString title : c.tasks) {
        const bool done = title.startsWith('+');
        if (done)
            title.remove(0, 1);
        ids << addTask(client.id, title, done).id;
    }
    loadClients();
    vc->loadTasks(client.id, static_cast<SortType>(c.sortType));
    // Lets the first load's notification be delivered before the change, so it is not merged into
    // the update under test.
    corvtest::spin(20);

    c.change(ids);
    // waitForRows returns at once when the count does not change (Rename, Reorder). The spin after
    // it gives those same-count updates time to arrive.
    ASSERT_TRUE(waitForRows(vc->taskListTableView, static_cast<int>(c.shown.size())));
    corvtest::spin(20);
    EXPECT_EQ(taskTitles(), c.shown);
    // The row data must hold the database's task ids in the database's order, not only show the
    // right titles.
    EXPECT_EQ(taskItemIds(), realmTaskIds());
    // Checks taskItems row by row as well, so the row data and the table cells agree.
    for (int row = 0; row < static_cast<int>(vc->taskItems.size()); ++row)
        EXPECT_EQ(vc->taskItems[row].title, c.shown.value(row));
}

const SortType all = SortType::allTasks;

// Each case's name becomes its test name through the lambda at the end. The two filter cases start
// from a list that already hides a task: under ongoingTasks "+c" is hidden, so marking a done
// shrinks "a, b" to "b". Under doneTasks only "b" shows, and marking a done grows it to "a, b".
INSTANTIATE_TEST_SUITE_P(
    Changes, TaskListUpdates,
    ::testing::Values(
        TaskListCase{"Insert",
                     int(all),
                     {"a", "b"},
                     [](const QStringList& ids) {
                         // createTask makes a task with no client. It is attached to the client
                         // that task a belongs to, found through a's parentClient.
                         auto task = createTask(QStringLiteral("c"));
                         const auto a = fetchTask(ids[0]);
                         EXPECT_TRUE(
                             appendTaskToClient(a->parentClient.first().value()->id, *task));
                     },
                     {"a", "b", "c"}},
        TaskListCase{"DeleteInTheMiddle",
                     int(all),
                     {"a", "b", "c"},
                     [](const QStringList& ids) { EXPECT_TRUE(deleteTask(ids[1])); },
                     {"a", "c"}},
        TaskListCase{"TwoDeletionsInOneUpdate",
                     int(all),
                     {"a", "b", "c", "d", "e"},
                     [](const QStringList& ids) {
                         // "b" and "d" go in one update, so the table must drop rows 1 and 3 of
                         // the old list together, leaving a, c, e.
                         EXPECT_TRUE(deleteTask(ids[1]));
                         EXPECT_TRUE(deleteTask(ids[3]));
                     },
                     {"a", "c", "e"}},
        TaskListCase{"DeletionAndInsertionInOneUpdate",
                     int(all),
                     {"a", "b", "c"},
                     [](const QStringList& ids) {
                         // The client is looked up through ids[1], because the task at ids[0] has
                         // just been deleted.
                         EXPECT_TRUE(deleteTask(ids[0]));
                         auto task = createTask(QStringLiteral("d"));
                         EXPECT_TRUE(appendTaskToClient(
                             fetchTask(ids[1])->parentClient.first().value()->id, *task));
                     },
                     {"b", "c", "d"}},
        TaskListCase{"Rename",
                     int(all),
                     {"a", "b"},
                     [](const QStringList& ids) {
                         // Same row count as before, so only the title in row 1 changes.
                         EXPECT_TRUE(updateTaskTitle(ids[1], QStringLiteral("b2")));
                     },
                     {"a", "b2"}},
        TaskListCase{"Reorder",
                     int(all),
                     {"a", "b", "c"},
                     [](const QStringList& ids) {
                         // Swaps the index values of the first and third tasks. b keeps its index
                         // in the middle, so the shown order turns into c, b, a.
                         const qint64 first = fetchTask(ids[0])->index;
                         const qint64 last = fetchTask(ids[2])->index;
                         EXPECT_TRUE(updateTaskIndex(ids[0], last));
                         EXPECT_TRUE(updateTaskIndex(ids[2], first));
                     },
                     {"c", "b", "a"}},
        TaskListCase{"LeavesTheOngoingFilter",
                     int(SortType::ongoingTasks),
                     {"a", "b", "+c"},
                     [](const QStringList& ids) { EXPECT_TRUE(updateTaskDone(ids[0], true)); },
                     {"b"}},
        TaskListCase{"EntersTheDoneFilter",
                     int(SortType::doneTasks),
                     {"a", "+b"},
                     [](const QStringList& ids) { EXPECT_TRUE(updateTaskDone(ids[0], true)); },
                     {"a", "b"}}),
    [](const ::testing::TestParamInfo<TaskListCase>& param) {
        // Googletest accepts only letters, digits and underscores in parameter names, so the case
        // names above are written that way.
        return std::string(param.param.name);
    });

// A row for task a is pushed into taskItems by hand, ahead of any database report. Once task b is
// added, taskItems must equal the database's ids, so the extra row is replaced rather than kept
// beside the real ones.
TEST_F(LiveListsTest, AddTaskCellsAppendedAfterTheShownTasksGoAtTheNextUpdate) {
    const ClientItem client = addClient(QStringLiteral("Client"));
    const TaskItem a = addTask(client.id, QStringLiteral("a"));
    loadClients();
    vc->loadTasks(client.id, SortType::allTasks);
    corvtest::spin(20);
    // As the new-task steps do before the database reports the task.
    vc->taskItems.push_back(TaskRowData::forTask(a));
    addTask(client.id, QStringLiteral("b"));
    ASSERT_TRUE(waitForRows(vc->taskListTableView, 2));
    EXPECT_EQ(taskItemIds(), realmTaskIds());
}

// After refreshAllPanels, changes to the client's tasks must no longer reach the task list. The
// client list is loaded again and still shows "Client".
TEST_F(LiveListsTest, RefreshEndsTheOldTaskObservationAndReloadsTheClients) {
    const ClientItem client = addClient(QStringLiteral("Client"));
    const TaskItem a = addTask(client.id, QStringLiteral("a"));
    loadClients();
    vc->loadTasks(client.id, SortType::allTasks);
    corvtest::spin(20);
    ASSERT_EQ(vc->taskListTableView->numberOfRows(), 1);

    // The insert and the rename come after the refresh. Had the old task observation stayed live,
    // they would fill taskItems again during the spin.
    vc->refreshAllPanels();
    addTask(client.id, QStringLiteral("b"));
    EXPECT_TRUE(updateTaskTitle(a.id, QStringLiteral("a2")));
    // A longer spin gives any late notification from the ended observation time to show up.
    corvtest::spin(100);
    EXPECT_FALSE(vc->realmTasks.has_value());
    EXPECT_TRUE(vc->taskItems.empty());
    EXPECT_EQ(vc->taskListTableView->numberOfRows(), 0);
    EXPECT_EQ(clientNames(), QStringList{"Client"});
    EXPECT_FALSE(vc->clientEditingId.has_value());
    EXPECT_FALSE(vc->noteTextView->isVisibleTo(vc.get()));
}

// The row height that heightOfRow returns is the row data's cellHeight rounded up with qCeil. That
// cellHeight equals the height of a cell made for the same task.
TEST_F(LiveListsTest, RowHeightsComeFromTheRowData) {
    const ClientItem client = addClient(QStringLiteral("Client"));
    addTask(client.id, QStringLiteral("short"));
    addTask(client.id, QStringLiteral("a title long enough to wrap over several lines in the "
                                      "narrow task row of the list"));
    loadClients();
    vc->loadTasks(client.id, SortType::allTasks);
    appkit::TableView& table = *vc->taskListTableView;
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(vc->heightOfRow(table, row), qCeil(vc->taskItems[row].cellHeight));
        // The row data offers the height of the row's own cell.
        EXPECT_DOUBLE_EQ(vc->taskItems[row].cellHeight,
                         vc->makeTaskRowCell(*fetchTask(vc->taskItems[row].id))->cellHeight());
    }
    // The long title wraps in the narrow row, so row 1 must be taller than the single-line row 0.
    EXPECT_GT(vc->heightOfRow(table, 1), vc->heightOfRow(table, 0));
    // A row the row data does not reach yet still gets a sound height.
    EXPECT_EQ(vc->heightOfRow(table, 5), vc->heightOfRow(table, 0));
}

// With the sync user logged out, loading leaves realmClients empty and both tables report zero
// rows. The client id given to loadTasks matches no client.
TEST_F(LiveListsTest, NoSyncUserMeansEmptyLists) {
    syncclient::SyncUser::current()->logOut();
    loadClients();
    vc->loadTasks(QStringLiteral("no such client"), SortType::allTasks);
    EXPECT_FALSE(vc->realmClients.has_value());
    EXPECT_EQ(vc->numberOfRows(*vc->clientListTableView), 0);
    EXPECT_EQ(vc->numberOfRows(*vc->taskListTableView), 0);
}

} // namespace
