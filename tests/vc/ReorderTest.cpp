// Dragging client and task rows between two others: which drops are taken, and the order values
// they leave in the database and on screen.
#include "VcFixture.h"

#include "Realm/ListOrder.h"
#include "StdoutCapture.h"
#include "TestSupport.h"
#include "VC/RowDragPayload.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <client/SyncUser.h>

#include <QDragEnterEvent>
#include <QMimeData>

#include <functional>

namespace {

using appkit::DropPosition;

// Where the drop's payload comes from: rows written by the target table itself, rows written by
// the opposite table, bytes under the row-drag type that writeRows did not produce, a wholly
// different MIME type, or a payload that claims the target table but names an id absent from the
// list.
enum class Source { sameTable, otherTable, foreignBytes, genericType, unknownRecord };

// Cases are written positionally in the instantiation below, so the field order here is the order
// of every case's values; stored and meanwhile come last because most cases stop before meanwhile.
struct ReorderCase {
    // Becomes the gtest parameter name through the lambda at the end of the instantiation, so each
    // name must be unique and usable as an identifier.
    const char* name;
    bool tasks;   // the task list of one client, else the client list
    // Kept as an int so the cases can use the plain constants all and ongoing; makeRecords casts
    // it back to SortType, and client cases ignore it.
    int sortType; // of the task list
    // "Name:index", a leading "+" marks a done task.
    QStringList records;
    // Display rows of the table the payload is written from; unknownRecord uses row 7, which the
    // three-row list does not have, paired with the id "no-such-id".
    QList<int> dragged;
    // The gap the drop falls into: Above row r lands between rows r-1 and r, and r equal to the
    // row count lands below the last row, so 3 is the bottom of abc and 4 lies beyond it.
    int row;
    DropPosition position = DropPosition::Above;
    Source source = Source::sameTable;
    // What acceptDrop returns; a case may return true yet leave the stored order as it was, as
    // WithoutASyncUserNothingChanges does.
    bool accepted = true;
    // Every record of the list (also those a filter hides) in stored order, with its index.
    QString stored;
    // Runs after the drag began and before the drop.
    std::function<void(const QStringList& ids)> meanwhile = {};
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes, which include
// a std::function.
void PrintTo(const ReorderCase& c, std::ostream* out) {
    *out << c.name;
}

class ReorderTest : public VcFixture, public ::testing::WithParamInterface<ReorderCase> {
protected:
    // Creates the records with their order values; returns their ids in the order given.
    QStringList makeRecords(const ReorderCase& c) {
        QStringList ids;
        // Only task cases get an owner client; as the list's only client it is the row that
        // selectRow(0) picks below.
        const ClientItem owner = c.tasks ? addClient(QStringLiteral("Owner")) : ClientItem{};
        for (QString record : c.records) {
            // A leading "+" marks a done task and is stripped before the name and index are split
            // off.
            const bool done = record.startsWith('+');
            if (done)
                record.remove(0, 1);
            // "B:2" gives the name "B" and the index 2; a record without ':' would get index 0,
            // because the empty section converts to 0.
            const QString name = record.section(':', 0, 0);
            const qint64 index = record.section(':', 1, 1).toLongLong();
            if (c.tasks) {
                const TaskItem task = addTask(owner.id, name, done);
                // Overwrites the order value addTask chose, so the case alone decides the stored
                // values, gaps and ties included.
                EXPECT_TRUE(updateTaskIndex(task.id, index));
                ids << task.id;
            } else {
                const ClientItem client = addClient(name);
                EXPECT_TRUE(updateClientIndex(client.id, index));
                ids << client.id;
            }
        }
        // Loads after all records exist, so the table starts with the full list.
        loadClients();
        if (c.tasks) {
            vc->clientListTableView->selectRow(0);
            vc->loadTasks(owner.id, static_cast<SortType>(c.sortType));
            // Lets queued events run so the task rows are on screen before the drag is written.
            corvtest::spin(20);
            ownerId_ = owner.id;
        }
        return ids;
    }

    // "Name=index …" of every record of the list, as stored, in display order.
    QString storedOrder(bool tasks) const {
        QStringList parts;
        if (tasks) {
            // Fetched anew on each call, so the values read are those the drop stored; if the
            // owner is gone the result is empty.
            const std::optional<ClientItem> owner = fetchClient(ownerId_).optional();
            if (owner) {
                // Reads from the store, so done tasks hidden under ONGOING are listed too, e.g.
                // "B=1 x=2 A=3 C=4".
                for (const TaskItem& task : inDisplayOrder(owner->tasks))
                    parts << task.title + '=' + QString::number(task.index);
            }
        } else if (std::optional<store::Realm> realm = openUserRealm()) {
            for (const ClientItem& client : inDisplayOrder(realm->objects<ClientItem>()))
                parts << client.name + '=' + QString::number(client.index);
        }
        return parts.join(' ');
    }

    // Set only by task cases; storedOrder reads it only when tasks is true.
    QString ownerId_;
};

TEST_P(ReorderTest, DropMovesTheDraggedRecords) {
    const ReorderCase& c = GetParam();
    const QStringList ids = makeRecords(c);
    // The static_cast gives both branches of the conditional one reference type.
    appkit::TableView& target = c.tasks ? static_cast<appkit::TableView&>(*vc->taskListTableView)
                                        : *vc->clientListTableView;
    // The opposite list, used only for the otherTable source.
    appkit::TableView& other = c.tasks ? *vc->clientListTableView
                                       : static_cast<appkit::TableView&>(*vc->taskListTableView);

    QMimeData data;
    switch (c.source) {
    case Source::sameTable:
        ASSERT_TRUE(vc->writeRows(target, c.dragged, data));
        break;
    case Source::otherTable:
        ASSERT_TRUE(vc->writeRows(other, c.dragged, data));
        break;
    case Source::foreignBytes:
        // The explicit length keeps the leading zero bytes, which would otherwise end the literal
        // at once.
        data.setData(kRowDragMimeType, QByteArray("\x00\x00\x00\x01garbage", 12));
        break;
    case Source::genericType:
        data.setData(QStringLiteral("public.data"), QByteArray(64, '\0'));
        break;
    case Source::unknownRecord:
        // Claims to start in the target table, so it gets past validation and is left for
        // acceptDrop to refuse.
        data.setData(
            kRowDragMimeType,
            RowDragPayload::from(target, c.dragged, {QStringLiteral("no-such-id")}).encoded());
        break;
    }
    // Taken before meanwhile, because one case logs the user out there and the identity is needed
    // to log back in.
    const auto user = syncclient::SyncUser::current();
    // The payload already carries the ids, so a change made here shows how the drop treats a list
    // that moved under it: after A is deleted, B=2 and C=3 remain and C dropped at the top gives
    // "C=2 B=3".
    if (c.meanwhile) {
        c.meanwhile(ids);
        corvtest::spin(20);
    }

    const Qt::DropAction offered = vc->validateDrop(target, data, c.row, c.position);
    // A drop is offered wherever it falls between two rows; the handler checks the rest.
    const bool ours = c.source == Source::sameTable || c.source == Source::unknownRecord;
    EXPECT_EQ(offered,
              ours && c.position == DropPosition::Above ? Qt::MoveAction : Qt::IgnoreAction);
    EXPECT_EQ(vc->acceptDrop(target, data, c.row, c.position), c.accepted);
    // Restores the user that WithoutASyncUserNothingChanges logged out, so storedOrder can still
    // read the store.
    if (!syncclient::SyncUser::current())
        syncclient::SyncUser::setCurrent(user->identity(), user->userName());
    EXPECT_EQ(storedOrder(c.tasks), c.stored);

    // The rows on screen follow the stored order (a done task stays hidden under ONGOING).
    QStringList shown;
    // Builds the expected rows from the stored order; under ONGOING the done tasks, whose names
    // start with 'x', are hidden, so "B=1 x=2 A=3 C=4" shows as B A C.
    for (const QString& entry : c.stored.split(' ')) {
        const QString name = entry.section('=', 0, 0);
        if (!c.tasks || c.sortType != int(SortType::ongoingTasks) || !name.startsWith('x'))
            shown << name;
    }
    const auto onScreen = [&] { return c.tasks ? taskTitles() : clientNames(); };
    // Polled, since the rows may change only after the store's change has reached the table.
    EXPECT_TRUE(corvtest::waitUntil([&] { return onScreen() == shown; }))
        << onScreen().join(' ').toStdString();
    if (c.tasks) {
        // The ids behind the task rows must match the stored tasks in both content and order.
        EXPECT_EQ(taskItemIds(), realmTaskIds());
    }
}

const QStringList abc = {"A:1", "B:2", "C:3"};
const QStringList abcde = {"A:1", "B:2", "C:3", "D:4", "E:5"};
const int all = int(SortType::allTasks);
const int ongoing = int(SortType::ongoingTasks);

// The moved rows reuse the order values already in use and reassign them in the new order: in
// LastToTheTopKeepsTheValuesInUse, A=1 B=2 C=5 with C dropped at gap 0 gives C=1 A=2 B=5, and in
// RowsFromAboveAndBelowMeetAtTheGap, B and E dropped above D give A C B E D over the values 1 to
// 5.
INSTANTIATE_TEST_SUITE_P(
    Drops, ReorderTest,
    ::testing::Values(
        ReorderCase{"AboveItself",
                    false,
                    all,
                    abc,
                    {1},
                    1,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "A=1 B=2 C=3"},
        ReorderCase{"AboveItsSuccessor",
                    false,
                    all,
                    abc,
                    {1},
                    2,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "A=1 B=2 C=3"},
        ReorderCase{"LastToTheTopKeepsTheValuesInUse",
                    false,
                    all,
                    {"A:1", "B:2", "C:5"},
                    {2},
                    0,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "C=1 A=2 B=5"},
        ReorderCase{"FirstToTheBottom",
                    false,
                    all,
                    abc,
                    {0},
                    3,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "B=1 C=2 A=3"},
        ReorderCase{"TaskDownwardIntoTheMiddle",
                    true,
                    all,
                    {"A:7", "B:8", "C:9", "D:10"},
                    {0},
                    3,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "B=7 C=8 A=9 D=10"},
        ReorderCase{"OngoingLeavesAHiddenDoneTaskAlone",
                    true,
                    ongoing,
                    {"A:1", "+x:2", "B:3", "C:4"},
                    {1},
                    0,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "B=1 x=2 A=3 C=4"},
        ReorderCase{"OntoARowIsRefused",
                    false,
                    all,
                    abc,
                    {2},
                    0,
                    DropPosition::On,
                    Source::sameTable,
                    false,
                    "A=1 B=2 C=3"},
        ReorderCase{"ForeignBytesAreRefused",
                    false,
                    all,
                    abc,
                    {2},
                    0,
                    DropPosition::Above,
                    Source::foreignBytes,
                    false,
                    "A=1 B=2 C=3"},
        ReorderCase{"AnotherTypeIsRefused",
                    false,
                    all,
                    abc,
                    {2},
                    0,
                    DropPosition::Above,
                    Source::genericType,
                    false,
                    "A=1 B=2 C=3"},
        ReorderCase{"ClientRowsOnTheTaskListAreRefused",
                    true,
                    all,
                    {"A:1", "B:2"},
                    {0},
                    2,
                    DropPosition::Above,
                    Source::otherTable,
                    false,
                    "A=1 B=2"},
        ReorderCase{"ARecordNotInTheListIsRefused",
                    false,
                    all,
                    abc,
                    {7},
                    0,
                    DropPosition::Above,
                    Source::unknownRecord,
                    false,
                    "A=1 B=2 C=3"},
        ReorderCase{"AGapBeyondTheListIsRefused",
                    false,
                    all,
                    abc,
                    {0},
                    4,
                    DropPosition::Above,
                    Source::sameTable,
                    false,
                    "A=1 B=2 C=3"},
        ReorderCase{"TwoRowsToTheTopKeepTheirOrder",
                    false,
                    all,
                    abcde,
                    {3, 4},
                    0,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "D=1 E=2 A=3 B=4 C=5"},
        ReorderCase{"TwoRowsToTheBottomKeepTheirOrder",
                    false,
                    all,
                    abcde,
                    {0, 1},
                    5,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "C=1 D=2 E=3 A=4 B=5"},
        ReorderCase{"RowsFromAboveAndBelowMeetAtTheGap",
                    false,
                    all,
                    abcde,
                    {1, 4},
                    3,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "A=1 C=2 B=3 E=4 D=5"},
        ReorderCase{"TheDraggedRecordMovesFromWhereItStandsNow",
                    false,
                    all,
                    abc,
                    {2},
                    0,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "C=2 B=3",
                    [](const QStringList& ids) { ASSERT_TRUE(deleteClient(ids[0])); }},
        ReorderCase{"WithoutASyncUserNothingChanges",
                    false,
                    all,
                    abc,
                    {2},
                    0,
                    DropPosition::Above,
                    Source::sameTable,
                    true,
                    "A=1 B=2 C=3",
                    [](const QStringList&) { syncclient::SyncUser::current()->logOut(); }}),
    [](const auto& test) { return std::string(test.param.name); });

// The table's own drag events reach the hooks: a drop above the first row of the client list
// moves the last client there; the same payload dropped on the task list is not taken.
TEST_F(VcFixture, DropEventsOnTheViewportReorderOnlyTheirOwnTable) {
    for (const char* name : {"A", "B", "C"})
        addClient(QString::fromUtf8(name));
    loadClients();
    // Selecting the first client gives the task list an owner, and the task added below gives it a
    // row 0 to aim at.
    vc->clientListTableView->selectRow(0);
    corvtest::spin(20);
    addTask(vc->selectedClientItem->id, QStringLiteral("task"));
    vc->loadTasks(vc->selectedClientItem->id, SortType::allTasks);
    corvtest::spin(20);

    QMimeData searchRows;
    // The search results table writes no row payload: the call fails and leaves the data with no
    // formats at all.
    EXPECT_FALSE(vc->writeRows(*vc->taskSearchResultTableView, {0}, searchRows));
    EXPECT_TRUE(searchRows.formats().isEmpty());

    QMimeData data;
    ASSERT_TRUE(vc->writeRows(*vc->clientListTableView, {2}, data));
    // Each event goes to the viewport, where the table receives drag events, in the enter, move,
    // drop order of a real drag; the drop's accepted flag is the result.
    const auto drop = [&data](appkit::TableView& table, QPoint at) {
        QWidget* viewport = table.viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropped);
        return dropped.isAccepted();
    };
    // The top-left corner of row 0 is a drop above row 0, i.e. gap 0; the task list refuses the
    // client payload and the client order stays.
    EXPECT_FALSE(drop(*vc->taskListTableView, vc->taskListTableView->rectOfRow(0).topLeft()));
    EXPECT_EQ(clientNames(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(drop(*vc->clientListTableView, vc->clientListTableView->rectOfRow(0).topLeft()));
    EXPECT_TRUE(corvtest::waitUntil([this] {
        return clientNames() == QStringList{"C", "A", "B"};
    }));
}

// Two machines that reorder at once can leave two clients with one value, shown in the order
// of their ids. A drop between the two still moves the dragged one, upward or downward: the
// tied clients take distinct values in the drop's write, up to the next gap between values.
TEST_F(VcFixture, ADropBetweenTwoRecordsOfOneValueMovesTheDraggedOne) {
    // Each pair is {dragged row, gap}: {1, 0} drags the second of the tied clients above the
    // first, and {0, 2} drags the first below the second, just above C.
    const std::pair<int, int> drops[] = {{1, 0}, {0, 2}};
    for (const auto& [row, gap] : drops) {
        SCOPED_TRACE(row);
        std::optional<store::Realm> realm = openUserRealm();
        ASSERT_TRUE(realm);
        // Clears the previous iteration's clients so each pass starts from the same three records.
        for (const ClientItem& client : realm->objects<ClientItem>().records(0, 100))
            ASSERT_TRUE(deleteClient(client.id));
        const std::pair<const char*, qint64> records[] = {{"A", 5}, {"B", 5}, {"C", 9}};
        for (const auto& [name, index] : records) {
            const ClientItem client = addClient(QString::fromUtf8(name));
            ASSERT_TRUE(updateClientIndex(client.id, index));
        }
        loadClients();
        // The tied clients' order on screen depends on their ids, so the expected values refer to
        // before[0] and before[1] rather than to A and B.
        const QStringList before = clientNames();
        ASSERT_EQ(before.value(2), "C");

        QMimeData data;
        ASSERT_TRUE(vc->writeRows(*vc->clientListTableView, {row}, data));
        // Captures standard output so the drop's message that it stored the order can be checked.
        StdoutCapture output;
        EXPECT_TRUE(vc->acceptDrop(*vc->clientListTableView, data, gap, DropPosition::Above));
        EXPECT_TRUE(output.lines().contains("new order is stored"))
            << output.lines().join('\n').toStdString();

        QStringList stored;
        for (const ClientItem& client : inDisplayOrder(realm->objects<ClientItem>()))
            stored << client.name + '=' + QString::number(client.index);
        // Both drags end alike: the dragged one comes first and keeps 5, the other takes 6, and C
        // keeps 9 because the gap from 6 to 9 leaves its value alone.
        EXPECT_EQ(stored, (QStringList{before[1] + "=5", before[0] + "=6", "C=9"}));
        EXPECT_TRUE(corvtest::waitUntil([&] {
            return clientNames() == QStringList{before[1], before[0], "C"};
        })) << clientNames().join(' ').toStdString();
    }
}

TEST(RowDragPayload, ReadsBackWhatItWroteAndRefusesTruncatedBytes) {
    // A plain QObject stands for the table; startedIn compares the payload's source with the
    // object given.
    QObject table;
    const RowDragPayload payload = RowDragPayload::from(table, {1, 4}, {"id-1", "id-4"});
    QMimeData data;
    data.setData(kRowDragMimeType, payload.encoded());
    const std::optional<RowDragPayload> read = RowDragPayload::decode(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rows, (QList<int>{1, 4}));
    EXPECT_EQ(read->ids, (QStringList{"id-1", "id-4"}));
    EXPECT_TRUE(read->startedIn(table));
    QObject otherTable;
    EXPECT_FALSE(read->startedIn(otherTable));

    const QByteArray bytes = payload.encoded();
    // A payload cut to nothing, to 4 bytes or one byte short is refused each time.
    for (int cut : {0, 4, int(bytes.size()) - 1}) {
        data.setData(kRowDragMimeType, bytes.left(cut));
        EXPECT_FALSE(RowDragPayload::decode(data)) << cut;
    }
    // One extra byte is refused too, so decode takes only the exact encoded length.
    data.setData(kRowDragMimeType, bytes + QByteArray(1, 'x'));
    EXPECT_FALSE(RowDragPayload::decode(data));
}

} // namespace
