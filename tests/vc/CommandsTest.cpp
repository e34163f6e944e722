// Deleting clients and tasks after a confirmation sheet: the sheet names a record, and that
// record, and only that one, is deleted when the user confirms, whatever happened to the list
// while the sheet was open.
#include "VcFixture.h"

#include "StdoutCapture.h"
#include "TestSupport.h"
#include "Views/ClientCellView.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTabButton.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <functional>

namespace {

// Reads the records straight from the database in index order, apart from what the table shows.
QStringList storedClientNames() {
    QStringList names;
    for (const ClientItem& client :
         openUserRealm()->objects<ClientItem>().sorted(QStringLiteral("index")))
        names << client.name;
    return names;
}

// An empty list when the client no longer exists.
QStringList storedTaskTitles(const QString& clientId) {
    QStringList titles;
    if (const std::optional<ClientItem> client = fetchClient(clientId).optional()) {
        for (const TaskItem& task : client->tasks.sorted(QStringLiteral("index")))
            titles << task.title;
    }
    return titles;
}

// A change that reaches the database while the sheet is open (another machine, through sync).
using Meanwhile = std::function<void(const QStringList& ids)>;

// meanwhile gets the ids in the order the records were made; answer is the sheet button pressed;
// remaining is what must be stored afterwards, in index order.
struct DeletionCase {
    const char* name;
    Meanwhile meanwhile;
    int answer;
    QStringList remaining;
};

// Lets the test framework print a case by its name.
void PrintTo(const DeletionCase& c, std::ostream* out) {
    *out << c.name;
}

// The sheet always asks about "B"; each case changes the list before the answer.
const DeletionCase kClientCases[] = {
    {"a_client_above_removed",
     [](const QStringList& ids) { EXPECT_TRUE(deleteClient(ids[0])); },
     appkit::AlertFirstButtonReturn,
     {"C"}},
    {"a_client_added_above",
     [](const QStringList&) {
         // "Z" is put at index 0, pushing "B" down to row 2; "B" alone is deleted.
         EXPECT_TRUE(updateClientIndex(createClient(QStringLiteral("Z"))->id, 0));
     },
     appkit::AlertFirstButtonReturn,
     {"Z", "A", "C"}},
    {"the_named_client_already_gone",
     [](const QStringList& ids) { EXPECT_TRUE(deleteClient(ids[1])); },
     appkit::AlertFirstButtonReturn,
     {"A", "C"}},
    {"cancel", [](const QStringList&) {}, appkit::AlertSecondButtonReturn, {"A", "B", "C"}},
};

class ClientDeletionTest : public VcFixture, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(ClientDeletionTest, DeletesExactlyTheNamedClient) {
    const DeletionCase& c = GetParam();
    QStringList ids;
    for (const char* name : {"A", "B", "C"})
        ids << addClient(QString::fromLatin1(name)).id;
    // A task hangs from "B", so its deletion takes a client that has tasks.
    addTask(ids[1], QStringLiteral("task of B"));
    loadClients();

    // Row 1 is "B".
    vc->confirmDeleteClient(1);
    ASSERT_EQ(alerts.openSheets(), 1);
    const appkit::Alert& sheet = alerts.openSheet();
    EXPECT_EQ(sheet.messageText(), appkit::localized("DeleteTitle"));
    EXPECT_EQ(sheet.informativeText(), appkit::localized("DeleteInfo").arg("B"));
    EXPECT_EQ(sheet.buttonTitles(),
              (QStringList{appkit::localized("Delete"), appkit::localized("Cancel")}));

    c.meanwhile(ids);
    // Gives the database change time to reach the controller before the answer.
    corvtest::spin(20);
    // Captures only the lines of the answer.
    StdoutCapture output;
    alerts.answer(c.answer);
    EXPECT_EQ(storedClientNames(), c.remaining);
    EXPECT_TRUE(
        output.lines().contains(c.answer == appkit::AlertFirstButtonReturn ? "delete" : "cancel"));
    // The table catches up after the store, so the rows are waited for.
    ASSERT_TRUE(waitForRows(vc->clientListTableView, static_cast<int>(c.remaining.size())));
    EXPECT_EQ(clientNames(), c.remaining);
}

// Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Sheets, ClientDeletionTest, ::testing::ValuesIn(kClientCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The sheet always asks about task "b", row 1.
const DeletionCase kTaskCases[] = {
    {"a_task_above_removed",
     [](const QStringList& ids) { EXPECT_TRUE(deleteTask(ids[0])); },
     appkit::AlertFirstButtonReturn,
     {"c"}},
    {"a_task_moved_above",
     [](const QStringList& ids) {
         // "c" gets an index one below "a", so the order becomes c, a, b; deleting "b" leaves c,
         // a.
         EXPECT_TRUE(updateTaskIndex(ids[2], fetchTask(ids[0])->index - 1));
     },
     appkit::AlertFirstButtonReturn,
     {"c", "a"}},
    {"the_named_task_already_gone",
     [](const QStringList& ids) { EXPECT_TRUE(deleteTask(ids[1])); },
     appkit::AlertFirstButtonReturn,
     {"a", "c"}},
    {"cancel", [](const QStringList&) {}, appkit::AlertSecondButtonReturn, {"a", "b", "c"}},
};

class TaskDeletionTest : public VcFixture, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(TaskDeletionTest, DeletesExactlyTheNamedTask) {
    const DeletionCase& c = GetParam();
    const ClientItem client = addClient(QStringLiteral("Acme"));
    QStringList ids;
    for (const char* title : {"a", "b", "c"})
        ids << addTask(client.id, QString::fromLatin1(title)).id;
    loadClients();
    vc->clientListTableView->selectRow(0);
    // Row 1 is task "b".
    vc->taskListTableView->selectRow(1);

    // The Delete key asks about the selected row's task.
    vc->deleteKeyPressed();
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized("DeleteInfo").arg("b"));

    c.meanwhile(ids);
    corvtest::spin(20);
    alerts.answer(c.answer);
    EXPECT_EQ(storedTaskTitles(client.id), c.remaining);
    ASSERT_TRUE(waitForRows(vc->taskListTableView, static_cast<int>(c.remaining.size())));
    EXPECT_EQ(taskTitles(), c.remaining);
    // The client row's count of remaining tasks follows the deletion.
    EXPECT_EQ(clientCell(0)->remainingTask(), static_cast<int>(c.remaining.size()));
}

INSTANTIATE_TEST_SUITE_P(Sheets, TaskDeletionTest, ::testing::ValuesIn(kTaskCases),
                         [](const auto& param) { return std::string(param.param.name); });

using CommandsTest = VcFixture;

// Far down a long list the row has no cell on screen; the confirmed task is deleted all the same.
TEST_F(CommandsTest, ATaskWithoutACellOnScreenIsDeletedOnceConfirmed) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    QStringList ids;
    // Eighty tasks make the list long enough that row 75 has no cell.
    for (int i = 0; i < 80; ++i)
        ids << addTask(client.id, QStringLiteral("task %1").arg(i)).id;
    loadClients();
    vc->clientListTableView->selectRow(0);
    // The last argument asks for no cell to be made, so a null result shows row 75 has none on
    // screen.
    ASSERT_EQ(vc->taskListTableView->viewAtColumn(0, 75, false), nullptr);

    vc->confirmDeleteTask(75);
    ASSERT_TRUE(alerts.answer(appkit::AlertFirstButtonReturn));
    EXPECT_FALSE(fetchTask(ids[75]).has_value());
    // Exactly one task went, leaving 79.
    EXPECT_EQ(storedTaskTitles(client.id).size(), 79);
}

TEST_F(CommandsTest, DeletingTheChosenClientEmptiesItsPanels) {
    const ClientItem other = addClient(QStringLiteral("Other"));
    const ClientItem chosen = addClient(QStringLiteral("Chosen"));
    addTask(chosen.id, QStringLiteral("task"));
    loadClients();
    // "Chosen" is row 1, with its task picked.
    vc->clientListTableView->selectRow(1);
    vc->taskListTableView->selectRow(0);

    // Another client first: the chosen one's panels stay.
    vc->confirmDeleteClient(0);
    ASSERT_TRUE(alerts.answer(appkit::AlertFirstButtonReturn));
    EXPECT_EQ(vc->clientNameLabel->stringValue(), "Chosen");
    EXPECT_TRUE(vc->selectedClientItem);
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), "task");

    // After the first deletion only one row remains, and row 0 is now "Chosen".
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 1));
    vc->confirmDeleteClient(0);
    ASSERT_TRUE(alerts.answer(appkit::AlertFirstButtonReturn));
    EXPECT_FALSE(fetchClient(chosen.id).has_value());
    EXPECT_EQ(vc->clientNameLabel->stringValue(), QString());
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), QString());
    EXPECT_FALSE(vc->selectedClientItem);
    // With no client chosen, the "all" tab looks active.
    EXPECT_EQ(vc->tabAllBtn->label()->textColor(), vc->tabAllBtn->activeColor);
    // Its tasks went with it and leave the list.
    ASSERT_TRUE(waitForRows(vc->taskListTableView, 0));
    // "Other" stays deleted from the first step.
    EXPECT_FALSE(fetchClient(other.id).has_value());
}

// ---- The chosen task gone ----------------------------------------------------------------------

struct ShownTaskGoneCase {
    // Removes the shown task in some way, given the controller, the alert presenter and the two
    // records.
    const char* name;
    std::function<void(VcFixture::Controller&, appkit::testing::RecordingAlertPresenter&,
                       const ClientItem&, const TaskItem&)>
        remove;
};

void PrintTo(const ShownTaskGoneCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownTaskGoneTest : public VcFixture,
                          public ::testing::WithParamInterface<ShownTaskGoneCase> {};

// Deleted here or elsewhere, the task the detail shows leaves nothing behind there, and typing
// into the memo stores nothing because nothing can be typed.
TEST_P(ShownTaskGoneTest, TheDetailIsClearedAndTheMemoTakesNoTyping) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    const TaskItem task =
        addTask(client.id, QStringLiteral("task"), false, std::nullopt, QStringLiteral("the memo"));
    loadClients();
    vc->clientListTableView->selectRow(0);
    vc->taskListTableView->selectRow(0);
    corvtest::spin(20);
    ASSERT_EQ(vc->taskTitleTextField->stringValue(), "task");
    // The memo view is visible before the task goes.
    ASSERT_TRUE(vc->noteTextView->isVisibleTo(vc.get()));

    GetParam().remove(*vc, alerts, client, task);
    // Deletions made elsewhere arrive through the database, so the clearing is waited for.
    ASSERT_TRUE(corvtest::waitUntil([this] { return !vc->selectedTaskItem; }));
    EXPECT_FALSE(fetchTask(task.id).has_value());
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), QString());
    EXPECT_EQ(vc->noteTextView->toPlainText(), QString());
    EXPECT_FALSE(vc->noteTextView->isVisibleTo(vc.get()));
    // The memo area is dimmed to 0.3.
    EXPECT_EQ(layerOpacity(vc->noteView), 0.3);

    // Typing after the task is gone must not put text into the memo.
    QTest::keyClicks(vc->noteTextView, QStringLiteral("lost?"));
    EXPECT_EQ(vc->noteTextView->toPlainText(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, ShownTaskGoneTest,
    ::testing::Values(
        ShownTaskGoneCase{"the_task_deleted_here",
                          [](auto& vc, auto& alerts, const ClientItem&, const TaskItem&) {
                              // Deleted here, through the sheet and its first button.
                              vc.confirmDeleteTask(0);
                              ASSERT_TRUE(alerts.answer(appkit::AlertFirstButtonReturn));
                          }},
        ShownTaskGoneCase{"its_client_deleted_here",
                          [](auto& vc, auto& alerts, const ClientItem&, const TaskItem&) {
                              vc.confirmDeleteClient(0);
                              ASSERT_TRUE(alerts.answer(appkit::AlertFirstButtonReturn));
                          }},
        ShownTaskGoneCase{"the_task_deleted_elsewhere",
                          [](auto&, auto&, const ClientItem&, const TaskItem& task) {
                              // Deleted straight in the database, with no sheet.
                              ASSERT_TRUE(deleteTask(task.id));
                          }},
        ShownTaskGoneCase{"its_client_deleted_elsewhere",
                          [](auto&, auto&, const ClientItem& client, const TaskItem&) {
                              ASSERT_TRUE(deleteClient(client.id));
                          }}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- The task table's delete keys ---------------------------------------------------------------

class DeleteKeysTest : public VcFixture, public ::testing::WithParamInterface<Qt::Key> {};

// Backspace, and the key labelled Delete, ask about the chosen task through the same sheet.
TEST_P(DeleteKeysTest, AskAboutTheChosenTask) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    for (const char* title : {"a", "b"})
        addTask(client.id, QString::fromLatin1(title));
    loadClients();
    vc->clientListTableView->selectRow(0);
    vc->taskListTableView->selectRow(1);
    // Focus sends the key to the task table.
    vc->taskListTableView->setFocus();
    QTest::keyClick(vc->taskListTableView, GetParam());
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("DeleteTitle"));
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized("DeleteInfo").arg("b"));
    ASSERT_TRUE(alerts.answer(appkit::AlertFirstButtonReturn));
    EXPECT_EQ(storedTaskTitles(client.id), QStringList{"a"});
}

// Both keys run the same test; names follow the key.
INSTANTIATE_TEST_SUITE_P(Keys, DeleteKeysTest, ::testing::Values(Qt::Key_Backspace, Qt::Key_Delete),
                         [](const auto& param) {
                             return std::string(param.param == Qt::Key_Delete ? "delete"
                                                                              : "backspace");
                         });

struct RowCommandCase {
    const char* name;
    std::function<void(VcFixture::Controller&)> command;
    // How many sheets must be open after the command.
    int sheets;
};

class RowCommandTest : public VcFixture, public ::testing::WithParamInterface<RowCommandCase> {};

// Below the last row (row -1) the commands do nothing after their log lines.
TEST_P(RowCommandTest, BelowTheRowsNothingHappens) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("task"));
    loadClients();
    // A client is chosen but no task row, so the commands see row -1.
    vc->clientListTableView->selectRow(0);
    GetParam().command(*vc);
    EXPECT_EQ(alerts.openSheets(), GetParam().sheets);
    EXPECT_EQ(storedTaskTitles(client.id), QStringList{"task"});
    // No command may start editing the client's name either.
    EXPECT_FALSE(clientCell(0)->label()->isEditing());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RowCommandTest,
    ::testing::Values(
        RowCommandCase{"delete_client", [](auto& vc) { vc.deleteClientClicked(); }, 0},
        RowCommandCase{"edit_client",
                       [](auto& vc) {
                           vc.editClientClicked();
                           // Editing a client with no row leaves the editing row at -1.
                           EXPECT_EQ(vc.clientEditingRow, -1);
                       },
                       0},
        RowCommandCase{"delete_task", [](auto& vc) { vc.deleteTaskClicked(); }, 0},
        RowCommandCase{"edit_task", [](auto& vc) { vc.editTaskClicked(); }, 0},
        RowCommandCase{"delete_key_without_selection", [](auto& vc) { vc.deleteKeyPressed(); }, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CommandsTest, RenameFromTheMenuOpensTheRowsField) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("task"));
    loadClients();
    vc->clientListTableView->selectRow(0);
    // The client's name field opens for editing.
    vc->beginEditingClient(0);
    EXPECT_TRUE(clientCell(0)->label()->isEditing());
    vc->taskListTableView->selectRow(0);
    // With a task row chosen, Return opens that task's field.
    vc->returnKeyPressed();
    EXPECT_TRUE(taskCell(0)->label()->isEditing());
}

// ---- The tables' context menus act on the row under the mouse ---------------------------------

struct RowMenuCase {
    const char* name;
    bool clientTable;
    const char* actionKey;
    std::function<void(VcFixture&, VcFixture::Controller&,
                       appkit::testing::RecordingAlertPresenter&, const QStringList& lines)>
        check;
};

class RowMenuTest : public VcFixture, public ::testing::WithParamInterface<RowMenuCase> {
public:
    // Public wrappers so the check callbacks, which get the fixture only as VcFixture&, can reach
    // the cells after a cast.
    ClientCellView* clientRow(int row) { return clientCell(row); }
    TaskCellView* taskRow(int row) { return taskCell(row); }
};

TEST_P(RowMenuTest, TheChosenItemActsOnTheRowUnderTheMouse) {
    const RowMenuCase& c = GetParam();
    addClient(QStringLiteral("A"));
    const ClientItem b = addClient(QStringLiteral("B"));
    for (const char* title : {"a", "b"})
        addTask(b.id, QString::fromLatin1(title));
    loadClients();
    // Client "B" is row 1; its tasks "a" and "b" fill the task table.
    vc->clientListTableView->selectRow(1);
    vc->tabAllBtn->click();

    // The cast gives both branches of the conditional one common type.
    appkit::TableView* table = c.clientTable
                                   ? static_cast<appkit::TableView*>(vc->clientListTableView)
                                   : vc->taskListTableView;
    QMenu* menu = c.clientTable ? vc->clientRowMenu : vc->taskRowMenu;
    // The middle of row 1, which is neither the chosen client row in the task case nor row 0.
    const QPoint at = table->rectOfRow(1).center();
    // A mouse context-menu request with the local and global points.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &request);
    ASSERT_TRUE(menu->isVisible());
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        // The action is found by its translated text.
        if (action->text() == appkit::localized(c.actionKey))
            chosen = action;
    }
    ASSERT_NE(chosen, nullptr);
    // Captures only what the chosen action prints.
    StdoutCapture output;
    chosen->trigger();
    // The menu is closed so it stays open for no later step.
    menu->close();
    c.check(*this, *vc, alerts, output.lines());
}

INSTANTIATE_TEST_SUITE_P(
    Menus, RowMenuTest,
    ::testing::Values(
        RowMenuCase{"client_delete", true, "Delete",
                    [](VcFixture&, VcFixture::Controller&, auto& alerts, const QStringList&) {
                        ASSERT_EQ(alerts.openSheets(), 1);
                        // The sheet names "B", the client under the mouse.
                        EXPECT_EQ(alerts.openSheet().informativeText(),
                                  appkit::localized("DeleteInfo").arg("B"));
                    }},
        RowMenuCase{"client_rename", true, "Rename",
                    [](VcFixture& f, VcFixture::Controller& vc, auto&, const QStringList&) {
                        // Renaming from the menu marks row 1 as the client being edited.
                        EXPECT_EQ(vc.clientEditingRow, 1);
                        EXPECT_TRUE(
                            static_cast<RowMenuTest&>(f).clientRow(1)->label()->isEditing());
                    }},
        RowMenuCase{"task_delete", false, "Delete",
                    [](VcFixture&, VcFixture::Controller&, auto& alerts, const QStringList&) {
                        ASSERT_EQ(alerts.openSheets(), 1);
                        // The sheet names task "b", the row under the mouse.
                        EXPECT_EQ(alerts.openSheet().informativeText(),
                                  appkit::localized("DeleteInfo").arg("b"));
                    }},
        RowMenuCase{"task_rename", false, "Rename",
                    [](VcFixture& f, VcFixture::Controller&, auto&, const QStringList&) {
                        EXPECT_TRUE(static_cast<RowMenuTest&>(f).taskRow(1)->label()->isEditing());
                    }},
        RowMenuCase{"task_duplicate", false, "Duplicate",
                    [](VcFixture&, VcFixture::Controller&, auto&, const QStringList& lines) {
                        // The first captured line comes from the duplicate command.
                        EXPECT_TRUE(lines.value(0).startsWith("duplicate task clicked"));
                    }}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
