#include "RecordingVCDelegate.h"

#include "Views/TaskTableView.h"

#include <appkit/TableDataSource.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

class ThreeRows : public appkit::TableDataSource {
public:
    int numberOfRows(appkit::TableView&) override { return 3; }
    int heightOfRow(appkit::TableView&, int) override { return 40; }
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
    EXPECT_EQ(table.selectedRow(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, TaskTableKeysTest,
                         ::testing::Values(KeyCase{"deleteBackward", Qt::Key_Backspace, {"delete"}},
                                           KeyCase{"returnKey", Qt::Key_Return, {"return"}},
                                           KeyCase{"keypadEnter", Qt::Key_Enter, {}},
                                           KeyCase{"forwardDelete", Qt::Key_Delete, {}},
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
    EXPECT_EQ(table.selectedRow(), -1);
}

} // namespace
