/*
 * Drives TableView against small data sources and a recording delegate. NamedRows hands out a
 * fresh QLabel named after its row, with optional heights per name. The fixture shows the table
 * 300 wide at a given height, with both the data source and the delegate attached. The tests check
 * that views are made only for rows on screen and lazily after reloads, and that batched inserts
 * and removals keep the views of surviving rows. Clicks, keys, menus, selection, dragging out and
 * drops must reach the delegate or data source as expected. shownName reads a row's label without
 * making a view.
 */
#include "appkit/TableView.h"
#include "appkit/TableDelegate.h"

#include "TestSupport.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "PrintQt.h"

#include <gtest/gtest.h>

using appkit::DropPosition;
using appkit::RowAnimation;
using appkit::TableView;

namespace {

// Default row height; most expected offsets below are multiples of it.
constexpr int kRowHeight = 40;

// Rows named by strings; each view is a QLabel with the row's name, made anew per request.
class NamedRows : public appkit::TableDataSource {
public:
    explicit NamedRows(QStringList names) : names(std::move(names)) {}

    int numberOfRows(TableView&) override { return static_cast<int>(names.size()); }
    int heightOfRow(TableView&, int row) override {
        // A row whose name has an entry in heights takes that height; every other row is
        // kRowHeight tall.
        return heights.contains(names[row]) ? heights[names[row]] : kRowHeight;
    }
    QWidget* viewForRow(TableView&, int row) override {
        // made counts every view handed out, so tests can tell how many views a layout or reload
        // built.
        ++made;
        auto* label = new QLabel(names[row]);
        label->setObjectName(names[row]);
        return label;
    }

    QStringList names;
    QHash<QString, int> heights;
    int made = 0;
};

// Records each call the table makes. Rows in refused are refused selection, and keys in
// handledKeys are reported back as handled.
class RecordingDelegate : public appkit::TableDelegate {
public:
    bool tableShouldSelectRow(TableView&, int row) override {
        asked.append(row);
        return !refused.contains(row);
    }
    void tableSelectionDidChange(TableView& table) override { changes.append(table.selectedRow()); }
    bool tableKeyPressed(TableView&, QKeyEvent& event) override {
        keys.append(event.key());
        return handledKeys.contains(event.key());
    }
    void tableRowDoubleClicked(TableView&, int row) override { doubleClicked.append(row); }

    QList<int> refused;
    QList<int> asked;
    QList<int> changes;
    QList<int> keys;
    QList<int> handledKeys;
    QList<int> doubleClicked;
};

QStringList rowNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("row%1").arg(i));
    return names;
}

QString shownName(TableView& table, int row) {
    // Passing false asks only for a view that already exists; a row without one gives null, and
    // this then returns an empty string instead of making a view.
    auto* label = qobject_cast<QLabel*>(table.viewAtColumn(0, row, false));
    return label ? label->text() : QString();
}

class TableViewTest : public ::testing::Test {
protected:
    // The data source and delegate are set before the table is shown, so the first layout already
    // draws from them.
    void show(appkit::TableDataSource& source, int height = 400) {
        table.resize(300, height);
        table.setDataSource(&source);
        table.setDelegate(&delegate);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    }

    TableView table;
    RecordingDelegate delegate;
};

} // namespace

TEST_F(TableViewTest, MakesViewsOnlyForTheRowsOnScreenOfTenThousand) {
    NamedRows rows(rowNames(10000));
    show(rows);
    // Rows that fit the viewport, plus one for a partly visible row. For example, a viewport 396
    // pixels high gives 396 / 40 + 1 = 10, so up to 14 views may be made.
    const int onScreen = table.viewport()->height() / kRowHeight + 1;
    EXPECT_LE(rows.made, onScreen + 4);
    EXPECT_EQ(shownName(table, 0), "row0");

    table.scrollRowToVisible(5000);
    EXPECT_EQ(shownName(table, 5000), "row5000");
    // After the scroll, row 0's view is no longer held, so asking without making gives null.
    EXPECT_EQ(table.viewAtColumn(0, 0, false), nullptr);
    // A row scrolled into view from below ends at the bottom edge: its rect's bottom is the
    // viewport's last pixel row.
    EXPECT_EQ(table.rectOfRow(5000).bottom(), table.viewport()->height() - 1);
    // Released views are deleted later, so deferred deletes are flushed first and only live labels
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(table.viewport()->findChildren<QLabel*>().size(), onScreen + 4);
}

TEST_F(TableViewTest, ReloadsInARowMakeTheViewsOnceUnlessAViewIsAskedForBetween) {
    NamedRows rows(rowNames(100));
    show(rows);
    const int perLayout = rows.made;
    rows.made = 0;
    table.reloadData();
    table.reloadData();
    EXPECT_EQ(rows.made, 0); // made when control returns to the event loop
    // Running the event loop performs the one pending layout, which makes exactly as many views as
    // the first showing did.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows.made, perLayout);
    EXPECT_EQ(shownName(table, 3), "row3");

    rows.made = 0;
    rows.names[3] = QStringLiteral("renamed");
    table.reloadData();
    EXPECT_EQ(shownName(table, 3), "renamed"); // asking lays the rows out at once
    QCoreApplication::processEvents();
    // The view request already laid the rows out, and no second layout follows, so the count stays
    // at one layout's worth.
    EXPECT_EQ(rows.made, perLayout);
}

TEST_F(TableViewTest, PlacesRowsOfDifferentHeightsOneBelowTheOther) {
    NamedRows rows(rowNames(4));
    rows.heights = {{"row0", 10}, {"row1", 70}, {"row2", 25}};
    show(rows);
    // Row 1 starts below row 0's 10 pixels, is 70 high and spans the full viewport width.
    EXPECT_EQ(table.rectOfRow(1), QRect(0, 10, table.viewport()->width(), 70));
    EXPECT_EQ(table.viewAtColumn(0, 2, false)->geometry().top(), 80);
    // Row 2 covers 80 to 104 (25 pixels), so 104 is its last pixel and 105 starts row 3. Row 3
    // ends at 144, so 200 gives -1.
    EXPECT_EQ(table.rowAtPoint({5, 104}), 2);
    EXPECT_EQ(table.rowAtPoint({5, 105}), 3);
    EXPECT_EQ(table.rowAtPoint({5, 200}), -1);
}

namespace {

// One insertRows or removeRows call inside a beginUpdates/endUpdates block, with its row indexes.
struct Step {
    bool insert;
    QList<int> rows;
};

// after holds the names the data source has once the updates apply; it replaces the names before
// the updates start.
struct UpdateCase {
    const char* name;
    std::vector<Step> steps;
    QStringList after;
};

} // namespace

class TableUpdateTest : public TableViewTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(TableUpdateTest, LeavesEveryRowOnItsNewPlaceAndKeepsTheViewsOfUntouchedRows) {
    NamedRows rows({"A", "B", "C", "D", "E", "F"});
    show(rows);
    // Each row's view before the update, keyed by name, so afterwards the test can check that
    // untouched rows kept the same widget.
    std::map<QString, QWidget*> before;
    for (int row = 0; row < rows.names.size(); ++row)
        before[rows.names[row]] = table.viewAtColumn(0, row, false);

    rows.names = GetParam().after;
    table.beginUpdates();
    for (const Step& step : GetParam().steps) {
        if (step.insert)
            table.insertRows(step.rows, RowAnimation::Fade);
        else
            table.removeRows(step.rows, RowAnimation::Fade);
    }
    table.endUpdates();

    ASSERT_EQ(table.numberOfRows(), rows.names.size());
    for (int row = 0; row < rows.names.size(); ++row) {
        const QString& name = rows.names[row];
        EXPECT_EQ(shownName(table, row), name) << "row " << row;
        QWidget* view = table.viewAtColumn(0, row, false);
        // Every row sits at row × 40 because all names have the default height; for example, C
        // lands at 40 after B and D are removed.
        EXPECT_EQ(view->geometry().top(), row * kRowHeight);
        // A name with no earlier view is a new row, and it must carry an opacity effect, showing
        // the Fade animation was applied.
        if (before.count(name))
            EXPECT_EQ(view, before[name]) << name.toStdString() << " was rebuilt";
        else
            EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()), nullptr)
                << name.toStdString() << " does not fade in";
    }
}

// Removal indexes refer to rows before the update, insertion indexes to final places. Removing 0
// and 5 from A to F drops A and F, and the insert at 2 then puts n2 between C and D. Removing 3
// and then 1 drops D and then B.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableUpdateTest,
    ::testing::Values(
        UpdateCase{"SeveralRowsInOneCall", {{false, {1, 3}}}, {"A", "C", "E", "F"}},
        UpdateCase{
            "OneRowPerCallFromTheHighest", {{false, {3}}, {false, {1}}}, {"A", "C", "E", "F"}},
        UpdateCase{"InsertsAtTheirFinalPlaces",
                   {{true, {0, 3}}},
                   {"n0", "A", "B", "n3", "C", "D", "E", "F"}},
        UpdateCase{
            "RemovalThenInsertion", {{false, {0, 5}}, {true, {2}}}, {"B", "C", "n2", "D", "E"}},
        UpdateCase{"InsertAtTheEnd", {{true, {6}}}, {"A", "B", "C", "D", "E", "F", "n6"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Three rows minus one removal leaves 2, but the data source now reports 4, so the table reloads
// from the data source and row 3 shows E.
TEST_F(TableViewTest, ReloadsAllWhenTheUpdatesDoNotAddUpToTheDataSource) {
    NamedRows rows({"A", "B", "C"});
    show(rows);
    rows.names = QStringList{"A", "C", "D", "E"};
    table.beginUpdates();
    table.removeRows({1});
    table.endUpdates();
    ASSERT_EQ(table.numberOfRows(), 4);
    EXPECT_EQ(shownName(table, 3), "E");
}

TEST_F(TableViewTest, ReloadingGivenRowsRebuildsOnlyThoseAndTakesTheirNewHeight) {
    NamedRows rows({"A", "B", "C"});
    show(rows);
    QWidget* first = table.viewAtColumn(0, 0, false);
    QWidget* second = table.viewAtColumn(0, 1, false);
    rows.names[1] = "B2";
    rows.heights["B2"] = 90;
    // Only row 1 is rebuilt. Row 2 then starts at 40 + 90 = 130 because the new height is read.
    table.reloadDataForRowIndexes({1});
    EXPECT_EQ(table.viewAtColumn(0, 0, false), first);
    EXPECT_NE(table.viewAtColumn(0, 1, false), second);
    EXPECT_EQ(shownName(table, 1), "B2");
    EXPECT_EQ(table.rectOfRow(2).top(), kRowHeight + 90);
}

TEST_F(TableViewTest, ClickSelectsARowUnlessTheDelegateRefuses) {
    NamedRows rows(rowNames(5));
    show(rows);
    QTest::mouseClick(table.viewAtColumn(0, 2, false), Qt::LeftButton);
    EXPECT_EQ(table.selectedRow(), 2);
    EXPECT_EQ(delegate.changes, QList<int>{2});

    delegate.refused = {3};
    QTest::mouseClick(table.viewAtColumn(0, 3, false), Qt::LeftButton);
    EXPECT_EQ(table.selectedRow(), 2);
    // The delegate is asked about both clicks, but only the accepted one moves the selection and
    // is reported.
    EXPECT_EQ(delegate.asked, (QList<int>{2, 3}));
    EXPECT_EQ(delegate.changes.size(), 1);

    table.selectRow(3); // in code: not asked, still told
    EXPECT_EQ(table.selectedRow(), 3);
    EXPECT_EQ(delegate.asked.size(), 2);
    EXPECT_EQ(delegate.changes.last(), 3);
}

TEST_F(TableViewTest, ClickOnAFieldInsideARowSelectsTheRowButAClickOnAButtonDoesNot) {
    NamedRows rows(rowNames(3));
    show(rows);
    // Widgets added to the row views after the table got them.
    auto* field = new QLineEdit(table.viewAtColumn(0, 1, false));
    field->show();
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(table.selectedRow(), 1);
    // clickedRow records the row under a click whether or not the selection moves, as the button
    // case below shows.
    EXPECT_EQ(table.clickedRow(), 1);

    auto* button = new QPushButton(table.viewAtColumn(0, 2, false));
    auto* icon = new QLabel(QStringLiteral("icon"), button);
    button->show();
    // The click lands on a label inside the button, not on the button itself, and the selection
    // still stays on row 1.
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_EQ(table.clickedRow(), 2);
}

TEST_F(TableViewTest, RightClickOpensTheRowMenuAndTellsTheRow) {
    NamedRows rows(rowNames(3));
    show(rows);
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    table.setRowMenu(&menu);
    QWidget* label = table.viewAtColumn(0, 2, false);
    // The event is sent straight to the row's label, as a right click would deliver it, with the
    // global position where the menu opens.
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, {5, 5}, label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &onRow);
    EXPECT_EQ(table.clickedRow(), 2);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // Three rows fill 0 to 119, so y 130 is empty space, which clears both clickedRow and the
    // selection.
    const QPoint empty(5, 3 * kRowHeight + 10);
    QContextMenuEvent below(QContextMenuEvent::Mouse, empty, table.viewport()->mapToGlobal(empty));
    QApplication::sendEvent(table.viewport(), &below);
    EXPECT_EQ(table.clickedRow(), -1);
    EXPECT_EQ(table.selectedRow(), -1);
}

TEST_F(TableViewTest, DoubleClickReachesTheDelegateWithItsRow) {
    NamedRows rows(rowNames(3));
    show(rows);
    QTest::mouseDClick(table.viewAtColumn(0, 1, false), Qt::LeftButton);
    // A double click below the last row reaches the delegate with -1.
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, {5, 3 * kRowHeight + 10});
    EXPECT_EQ(delegate.doubleClicked, (QList<int>{1, -1}));
}

TEST_F(TableViewTest, SelectionFollowsItsRowThroughUpdates) {
    NamedRows rows({"A", "B", "C"});
    show(rows);
    table.selectRow(1);
    delegate.changes.clear();

    // An insert above the selected row shifts it from 1 to 2 without a selection notice, since the
    // same record stays selected.
    rows.names.insert(0, "Z");
    table.insertRows({0});
    EXPECT_EQ(table.selectedRow(), 2);
    EXPECT_TRUE(delegate.changes.isEmpty());

    rows.names.removeAt(2);
    table.beginUpdates();
    table.removeRows({2});
    EXPECT_TRUE(delegate.changes.isEmpty()); // told once the update is complete
    table.endUpdates();
    EXPECT_EQ(table.selectedRow(), -1);
    EXPECT_EQ(delegate.changes, QList<int>{-1});
}

TEST_F(TableViewTest, AReloadStartsWithNoSelectionSoTheSameRowCanBeChosenAgain) {
    NamedRows rows({"A", "B", "C"});
    show(rows);
    table.selectRow(1);
    delegate.changes.clear();

    rows.names = {"X", "Y", "Z"};
    table.reloadData();
    // A reload clears the selection and reports -1.
    EXPECT_EQ(table.selectedRow(), -1);
    EXPECT_EQ(delegate.changes, QList<int>{-1});

    table.selectRow(1);
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_EQ(delegate.changes, (QList<int>{-1, 1}));

    // Nothing selected: a reload tells nothing.
    table.deselectAll();
    delegate.changes.clear();
    table.reloadData();
    EXPECT_TRUE(delegate.changes.isEmpty());
}

// A reload of the same records names the row that is selected afterwards; the delegate hears
// only of a change.
TEST_F(TableViewTest, AReloadOfTheSameRowsKeepsTheRowItIsGiven) {
    NamedRows rows({"A", "B", "C"});
    show(rows);
    table.selectRow(1);
    delegate.changes.clear();

    // Selecting the row that is already selected sends no notice.
    rows.names[1] = QStringLiteral("B, renamed");
    table.reloadDataSelecting(1);
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_EQ(shownName(table, 1), "B, renamed");
    EXPECT_TRUE(delegate.changes.isEmpty());

    rows.names = {"Z", "A", "B, renamed", "C"};
    // Z is put first, so the renamed B is now row 2 and the change from 1 to 2 is reported. Row 7
    // is out of range for four rows, so nothing is left selected and -1 is reported.
    table.reloadDataSelecting(2);
    EXPECT_EQ(table.selectedRow(), 2);
    table.reloadDataSelecting(7);
    EXPECT_EQ(table.selectedRow(), -1);
    EXPECT_EQ(delegate.changes, (QList<int>{2, -1}));
}

TEST_F(TableViewTest, KeysGoToTheDelegateFirstAndArrowsMoveTheSelection) {
    NamedRows rows(rowNames(3));
    show(rows);
    // Key presses go to the table only while it has focus.
    table.setFocus();
    delegate.handledKeys = {Qt::Key_Return, Qt::Key_Down};
    // Each key reaches the delegate first, whether or not the delegate reports it as handled.
    QTest::keyClick(&table, Qt::Key_Return);
    QTest::keyClick(&table, Qt::Key_Backspace);
    EXPECT_EQ(delegate.keys, (QList<int>{Qt::Key_Return, Qt::Key_Backspace}));

    delegate.handledKeys.clear();
    // With no keys handled, Down moves the selection one row per press; two presses end on row 1.
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.selectedRow(), 1);
}

TEST_F(TableViewTest, MakesAViewForARowOffScreenWhenAsked) {
    NamedRows rows(rowNames(200));
    show(rows);
    // Row 150 is far below the first screen, so it has no view until one is asked for with true.
    EXPECT_EQ(table.viewAtColumn(0, 150, false), nullptr);
    QWidget* made = table.viewAtColumn(0, 150, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(table.viewAtColumn(0, 150, false), made);
    // Only column 0 exists, and row 200 is one past the last of 200 rows, so both requests return
    // null even with making allowed.
    EXPECT_EQ(table.viewAtColumn(1, 0, true), nullptr);
    EXPECT_EQ(table.viewAtColumn(0, 200, true), nullptr);
}

namespace {

// Keeps its views and hands the same one out again, as a list of prepared rows does.
class KeptRows : public NamedRows {
public:
    using NamedRows::NamedRows;
    // Returns the same widget for a name while it lives. The QPointer turns null once the widget
    // is deleted, and a new widget is then made.
    QWidget* viewForRow(TableView& table, int row) override {
        QPointer<QWidget>& view = kept[names[row]];
        if (!view)
            view = NamedRows::viewForRow(table, row);
        return view;
    }
    // Counts each view the table gives back to the data source.
    void tableDidReleaseRowView(TableView&, QWidget*) override { ++released; }

    std::map<QString, QPointer<QWidget>> kept;
    int released = 0;
};

} // namespace

TEST_F(TableViewTest, AViewTheDataSourceKeepsIsShownAgainAfterAReload) {
    KeptRows rows({"A", "B"});
    show(rows);
    QWidget* first = table.viewAtColumn(0, 0, false);
    table.reloadData();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reload releases both views, yet the widget the data source kept is not deleted, and it
    // comes back visible for row 0.
    EXPECT_EQ(rows.released, 2);
    EXPECT_EQ(table.viewAtColumn(0, 0, false), first);
    EXPECT_TRUE(first->isVisible());
}

namespace {

// The only type the table is registered for in the drop tests.
const QString kRowType = QStringLiteral("application/x-test-rows");

// Takes drops between rows only, as row reordering does.
class ReorderableRows : public NamedRows {
public:
    using NamedRows::NamedRows;
    // Records the dragged rows and writes the first row's index as the payload; returning true
    // lets the drag proceed.
    bool writeRows(TableView&, const QList<int>& rows, QMimeData& data) override {
        written = rows;
        data.setData(kRowType, QByteArray::number(rows.first()));
        return true;
    }
    void draggingSessionWillBegin(TableView&, const QList<int>&) override { events << "begin"; }
    void draggingSessionEnded(TableView&, Qt::DropAction) override { events << "end"; }
    Qt::DropAction validateDrop(TableView&, const QMimeData&, int row,
                                DropPosition position) override {
        proposals.append({row, position});
        // Only drops above a row are taken, as moves; a drop On a row is refused.
        return position == DropPosition::Above ? Qt::MoveAction : Qt::IgnoreAction;
    }
    bool acceptDrop(TableView&, const QMimeData& data, int row, DropPosition position) override {
        accepted.append({row, position});
        payload = data.data(kRowType);
        return true;
    }

    QList<int> written;
    QStringList events;
    QList<std::pair<int, DropPosition>> proposals;
    QList<std::pair<int, DropPosition>> accepted;
    QByteArray payload;
};

// Plays a whole drag at one point of the viewport with enter, move and drop events carrying "2"
// under the given type, and returns whether the drop was accepted.
bool dropAt(TableView& table, const QPoint& pos, const QString& type) {
    QMimeData data;
    data.setData(type, "2");
    QWidget* target = table.viewport();
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(TableViewTest, ADropOnARowThatIsRefusedLandsInTheNearestGap) {
    ReorderableRows rows(rowNames(4));
    show(rows);
    table.registerForDraggedTypes({kRowType});
    // Just below the middle of row 1: on the row first, then the gap below it.
    EXPECT_TRUE(dropAt(table, {10, kRowHeight + 22}, kRowType));
    ASSERT_EQ(rows.accepted.size(), 1);
    EXPECT_EQ(rows.accepted[0], std::make_pair(2, DropPosition::Above));
    EXPECT_EQ(rows.proposals.first(), std::make_pair(1, DropPosition::On));
    EXPECT_EQ(rows.payload, "2");

    // Below the last row.
    EXPECT_TRUE(dropAt(table, {10, 4 * kRowHeight + 30}, kRowType));
    EXPECT_EQ(rows.accepted.last(), std::make_pair(4, DropPosition::Above));

    // Told not to, the table leaves the middle of a row to the row: refused there, refused.
    table.setProposesRefusedRowDropsBetweenRows(false);
    rows.proposals.clear();
    EXPECT_FALSE(dropAt(table, {10, kRowHeight + 22}, kRowType));
    EXPECT_EQ(rows.accepted.size(), 2);
    // For a point inside row 1, the gap above row 2 is no longer tried.
    EXPECT_FALSE(rows.proposals.contains(std::make_pair(2, DropPosition::Above)));
    // The gaps still take it.
    EXPECT_TRUE(dropAt(table, {10, kRowHeight + 2}, kRowType));
    EXPECT_EQ(rows.accepted.last(), std::make_pair(1, DropPosition::Above));
}

TEST_F(TableViewTest, IgnoresDropsOfUnregisteredTypes) {
    ReorderableRows rows(rowNames(4));
    show(rows);
    table.registerForDraggedTypes({kRowType});
    // A type that is not registered is turned away before the data source is asked anything.
    EXPECT_FALSE(dropAt(table, {10, 5}, QStringLiteral("text/plain")));
    EXPECT_TRUE(rows.proposals.isEmpty());
    EXPECT_TRUE(rows.accepted.isEmpty());
}

TEST_F(TableViewTest, DraggingRowsOutAsksForThePayloadAndReportsBeginAndEnd) {
    ReorderableRows rows(rowNames(4));
    show(rows);
    // The duplicate 2 and the out-of-range 9 are dropped, so only row 2 is written, and begin and
    // end are both reported, in that order.
    EXPECT_TRUE(table.dragRows({2, 2, 9}));
    EXPECT_EQ(rows.written, QList<int>{2});
    EXPECT_EQ(rows.events, (QStringList{"begin", "end"}));

    NamedRows fixed(rowNames(2)); // writes no payload: nothing to drag
    table.setDataSource(&fixed);
    EXPECT_FALSE(table.dragRows({0}));
}
