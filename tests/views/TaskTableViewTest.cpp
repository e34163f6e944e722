/*
 * Tests TaskTableView's keyboard and mouse handling: only the delete keys and Return are passed to
 * the controller delegate, and none of the keys changes the selection. With no delegate set, the
 * keys do nothing. A click on a row's title selects the row and a double click edits it; the
 * finished edit goes to the title delegate, and the keyboard then returns to the table. ThreeRows
 * supplies plain rows for the key tests and TaskRows real task cells for the mouse test.
 */
#include "RecordingVCDelegate.h"

#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/TableDataSource.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ThreeRows : public appkit::TableDataSource {
public:
    int numberOfRows(appkit::TableView&) override { return 3; }
    int heightOfRow(appkit::TableView&, int) override { return 40; }
    // A fresh empty widget for each row; only the row count matters to the key tests.
    QWidget* viewForRow(appkit::TableView&, int) override { return new QWidget; }
};

struct KeyCase {
    const char* name;
    Qt::Key key;
    QStringList reported;
};

class TaskTableKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TaskTableKeysTest, OnlyDeleteAndReturnReachTheController) {
    const KeyCase& c = GetParam();
    ThreeRows rows;
    RecordingVCDelegate delegate;
    TaskTableView table;
    table.setDataSource(&rows);
    table.setCusdelegate(&delegate);
    table.resize(200, 300);
    table.reloadData();
    table.selectRow(1);
    QTest::keyClick(&table, c.key);
    EXPECT_EQ(delegate.calls, c.reported);
    // Every key, arrows included, leaves row 1 selected.
    EXPECT_EQ(table.selectedRow(), 1);
}

// Backspace and Delete both report delete and Return reports return, while keypad Enter, the
// arrows and letters report nothing.
INSTANTIATE_TEST_SUITE_P(Keys, TaskTableKeysTest,
                         ::testing::Values(KeyCase{"deleteBackward", Qt::Key_Backspace, {"delete"}},
                                           KeyCase{"returnKey", Qt::Key_Return, {"return"}},
                                           KeyCase{"keypadEnter", Qt::Key_Enter, {}},
                                           KeyCase{"deleteKey", Qt::Key_Delete, {"delete"}},
                                           KeyCase{"arrowDown", Qt::Key_Down, {}},
                                           KeyCase{"arrowUp", Qt::Key_Up, {}},
                                           KeyCase{"letter", Qt::Key_A, {}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TaskTableView, WithoutAReceiverTheKeysDoNothing) {
    ThreeRows rows;
    TaskTableView table;
    table.setDataSource(&rows);
    table.reloadData();
    QTest::keyClick(&table, Qt::Key_Backspace);
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_EQ(table.cusdelegate(), nullptr);
    // No row was selected before the keys, and they did not select one, so the answer is -1.
    EXPECT_EQ(table.selectedRow(), -1);
}

// Task rows as the task list makes them, with the title edits going to one receiver.
class TaskRows : public appkit::TableDataSource, public TextFieldDelegate {
public:
    int numberOfRows(appkit::TableView&) override { return 3; }
    int heightOfRow(appkit::TableView&, int) override { return 70; }
    QWidget* viewForRow(appkit::TableView&, int row) override {
        auto* cell = new TaskCellView;
        cell->setupBaseView();
        cell->setupDoneIcon();
        cell->setupTitleLabel(QStringLiteral("Task %1").arg(row));
        cell->setupDateLabel(QString());
        // Every row's title reports to this object, so ended collects the finished edits of all
        // rows in order.
        cell->setTitleDelegate(this);
        return cell;
    }
    void controlTextDidEndEditing(TextField* field) override { ended << field->stringValue(); }
    // Returns false for every command.
    bool doCommand(TextField*, EditCommand) override { return false; }

    QStringList ended;
};

TEST(TaskTableView, AClickOnATitleSelectsTheRowAndADoubleClickEditsIt) {
    TaskRows rows;
    RecordingVCDelegate delegate;
    TaskTableView table;
    table.setDataSource(&rows);
    table.setCusdelegate(&delegate);
    table.resize(240, 300);
    table.show();
    // Clicks need a shown, exposed window, so the test waits before loading the rows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.reloadData();
    auto* cell = qobject_cast<TaskCellView*>(table.viewAtColumn(0, 1, false));
    ASSERT_NE(cell, nullptr);
    CusTextFieldForCell* title = cell->label();
    ASSERT_TRUE(title->isVisible());

    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(table.selectedRow(), 1);
    // A single click selects only; editing needs the double click.
    EXPECT_FALSE(title->isEditing());

    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(title->isEditing());
    QTest::keyClicks(title->fieldEditor(), QStringLiteral("Renamed"));
    QTest::keyClick(title->fieldEditor(), Qt::Key_Return);
    // Only the typed word arrives, so the old title was replaced rather than extended, and Return
    // ended the edit.
    EXPECT_EQ(rows.ended, QStringList{"Renamed"});

    // The keyboard is the table's again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The first Return went to the field editor and not to the controller; only this second one is
    // reported.
    EXPECT_EQ(delegate.calls, QStringList{"return"});
}

} // namespace
