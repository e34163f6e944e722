// Typing in the window: the end of an edit in each field, the editing keys, the road of a new
// task from Return to its selected row, and the memo written once per pause to the task it was
// typed for.
#include "VcFixture.h"

#include "StdoutCapture.h"
#include "TestSupport.h"
#include "Views/ClientCellView.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTabButton.h"
#include "Views/CusTextField.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <client/SyncUser.h>

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

// Counts all TaskItem objects in the realm, not just one client's, so a task that was stored but
// never appended to a client would still raise the count.
std::size_t storedTaskCount() {
    return openUserRealm()->objects<TaskItem>().size();
}

// Edits the field as the user does: the whole text replaced by `text`, then Return.
void typeAndReturn(TextField* field, const QString& text) {
    // Editing starts only if the field is not already editing; a failed ASSERT here returns from
    // this helper alone, before any key is sent.
    ASSERT_TRUE(field->isEditing() || field->beginEditing());
    FieldEditor* editor = field->fieldEditor();
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed text replace the field's content instead of being
    // inserted at the cursor; for an empty `text`, Backspace removes the selection, so Return
    // submits an empty value.
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, text);
    // Return ends the edit, and the field must then stop editing; every case's check runs after
    // this.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_FALSE(field->isEditing());
}

// Shared by all tests below: two open tasks under one client, with `first` in task row 0, which
// cases such as detail_retitle and the key tests rely on.
class EditingFixture : public VcFixture {
protected:
    // "Acme" with two open tasks; the client and its first task chosen.
    void SetUp() override {
        // The base SetUp creates and shows the controller and answers its login sheet, so it must
        // run before anything here touches vc.
        VcFixture::SetUp();
        // Signed in: the new-task field takes typing.
        setActiveAccount(true);
        // Called after setActiveAccount so the controller picks up the account now counting as
        // signed in.
        vc->changeAccountStatus();
        client = addClient(QStringLiteral("Acme"));
        first = addTask(client.id, QStringLiteral("first"));
        second = addTask(client.id, QStringLiteral("second"));
        loadClients();
        // Choosing the client fills the task list; only then can task row 0 be chosen and
        // selectedTaskItem be set.
        vc->clientListTableView->selectRow(0);
        vc->taskListTableView->selectRow(0);
        ASSERT_TRUE(vc->selectedTaskItem);
    }

public:
    // Signs the sync user out; signedOutUser keeps it for signing in again.
    void signOutSyncUser() {
        // The shared pointer keeps the user's identity and name after logOut, which signInAgain
        // needs to make the same user, and so the same database, current again.
        signedOutUser = syncclient::SyncUser::current();
        signedOutUser->logOut();
    }
    void signInAgain() {
        syncclient::SyncUser::setCurrent(signedOutUser->identity(), signedOutUser->userName());
    }

    ClientItem client;
    TaskItem first;
    TaskItem second;
    std::shared_ptr<syncclient::SyncUser> signedOutUser;
};

// ---- End of editing, by field --------------------------------------------------------------

struct EndEditingCase {
    // Becomes the test's name, through PrintTo and the name generator.
    const char* name;
    // Called after `before` has run, so it finds the field as it is after that step.
    std::function<TextField*(EditingFixture&)> field;
    QString typed;
    // May be empty; the test skips it then.
    std::function<void(EditingFixture&)> before;
    // Receives only the stdout lines written while the field was typed into and Return was
    // pressed.
    std::function<void(EditingFixture&, const QStringList& lines)> check;
};

// Prints only the name so that gtest's failure messages never try to print the std::function
// members.
void PrintTo(const EndEditingCase& c, std::ostream* out) {
    *out << c.name;
}

// Makes protected fixture members reachable from the free functions the case table is built from.
class EndEditingTest : public EditingFixture, public ::testing::WithParamInterface<EndEditingCase> {
public:
    VcFixture::Controller& controller() { return *vc; }
    appkit::testing::RecordingAlertPresenter& alertPresenter() { return alerts; }
    ClientCellView* clientRow(int row) { return clientCell(row); }
    TaskCellView* taskRow(int row) { return taskCell(row); }
};

TextField* clientLabel(EditingFixture& f) {
    // The cast holds because every case function is passed *this of an EndEditingTest.
    return static_cast<EndEditingTest&>(f).clientRow(0)->label();
}
TextField* taskLabel(EditingFixture& f, int row) {
    return static_cast<EndEditingTest&>(f).taskRow(row)->label();
}
VcFixture::Controller& controllerOf(EditingFixture& f) {
    return static_cast<EndEditingTest&>(f).controller();
}
appkit::testing::RecordingAlertPresenter& alertsOf(EditingFixture& f) {
    return static_cast<EndEditingTest&>(f).alertPresenter();
}
TextField* newTaskField(EditingFixture& f) {
    return controllerOf(f).taskTextField;
}

// Nothing was stored: the typed title stays in the field and a sheet tells why.
void expectNewTaskRefused(EditingFixture& f, const char* infoKey) {
    // The refused title stays in the field, exactly one sheet is open, and its two texts come from
    // the shared message key and the given info key.
    EXPECT_EQ(controllerOf(f).taskTextField->stringValue(), "third");
    ASSERT_EQ(alertsOf(f).openSheets(), 1);
    EXPECT_EQ(alertsOf(f).openSheet().messageText(), appkit::localized("CreateTaskFailed"));
    EXPECT_EQ(alertsOf(f).openSheet().informativeText(), appkit::localized(infoKey));
}

// Each entry runs as its own instance of EachFieldDoesItsPart, named by its first member.
const EndEditingCase kEndEditingCases[] = {
    {"client_rename",
     clientLabel,
     "Bravo",
     {},
     [](EditingFixture& f, const QStringList&) {
         EXPECT_EQ(fetchClient(f.client.id)->name, "Bravo");
         EXPECT_EQ(controllerOf(f).clientNameLabel->stringValue(), "Bravo");
         // Return also clears the record of which client row was being edited.
         EXPECT_FALSE(controllerOf(f).clientEditingRow.has_value());
     }},
    {"client_rename_empty",
     clientLabel,
     "",
     {},
     [](EditingFixture& f, const QStringList& lines) {
         // An empty name is announced on stdout and dropped: the store and the row label both keep
         // "Acme".
         EXPECT_TRUE(lines.contains("it is empty value"));
         EXPECT_EQ(fetchClient(f.client.id)->name, "Acme");
         EXPECT_EQ(clientLabel(f)->stringValue(), "Acme");
         EXPECT_FALSE(controllerOf(f).clientEditingRow.has_value());
     }},
    // Another machine deleted the client while its name was being typed.
    {"client_rename_failed", clientLabel, "Bravo",
     [](EditingFixture& f) { ASSERT_TRUE(deleteClient(f.client.id)); },
     [](EditingFixture& f, const QStringList&) {
         // The client is gone, so nothing was renamed and the header label keeps the old name.
         EXPECT_FALSE(fetchClient(f.client.id).has_value());
         EXPECT_EQ(controllerOf(f).clientNameLabel->stringValue(), "Acme");
     }},
    {"new_task",
     [](EditingFixture& f) -> TextField* { return controllerOf(f).taskTextField; },
     "third",
     {},
     [](EditingFixture& f, const QStringList& lines) {
         // Two tasks from SetUp plus the new one; the field is emptied and the last line written
         // is "finished".
         EXPECT_EQ(storedTaskCount(), 3u);
         EXPECT_EQ(controllerOf(f).taskTextField->stringValue(), QString());
         EXPECT_EQ(lines.back(), "finished");
     }},
    {"new_task_without_client",
     [](EditingFixture& f) -> TextField* { return controllerOf(f).taskTextField; }, "third",
     [](EditingFixture& f) { controllerOf(f).refreshAllPanels(); },
     [](EditingFixture& f, const QStringList& lines) {
         EXPECT_EQ(storedTaskCount(), 2u);
         EXPECT_EQ(controllerOf(f).taskTextField->stringValue(), "third");
         EXPECT_EQ(lines.back(), "there is no client selection");
     }},
    // Another machine deleted the client while the title was being typed: no task is left that
    // belongs to no client.
    {"new_task_for_a_client_deleted_elsewhere", newTaskField, "third",
     [](EditingFixture& f) { ASSERT_TRUE(deleteClient(f.client.id)); },
     [](EditingFixture& f, const QStringList& lines) {
         // Zero: the deleted client's two tasks are gone, and the new task was not left behind on
         // its own.
         EXPECT_EQ(storedTaskCount(), 0u);
         EXPECT_TRUE(lines.contains("failed to append Task to client"));
         expectNewTaskRefused(f, "CreateTaskClientGoneInfo");
     }},
    {"new_task_without_sync_user", newTaskField, "third",
     [](EditingFixture& f) { f.signOutSyncUser(); },
     [](EditingFixture& f, const QStringList& lines) {
         EXPECT_TRUE(lines.contains("failed to create rm item"));
         expectNewTaskRefused(f, "CreateTaskFailedInfo");
         // Signs back in before counting, since the count reads the signed-in user's realm.
         f.signInAgain();
         EXPECT_EQ(storedTaskCount(), 2u);
     }},
    {"new_task_without_title",
     [](EditingFixture& f) -> TextField* { return controllerOf(f).taskTextField; },
     "",
     {},
     [](EditingFixture&, const QStringList& lines) {
         // An empty title stores nothing, yet the path still ends with "finished".
         EXPECT_EQ(storedTaskCount(), 2u);
         EXPECT_EQ(lines.back(), "finished");
     }},
    {"detail_retitle",
     [](EditingFixture& f) -> TextField* { return controllerOf(f).taskTitleTextField; },
     "first, renamed",
     {},
     [](EditingFixture& f, const QStringList&) {
         EXPECT_EQ(fetchTask(f.first.id)->title, "first, renamed");
         // The store and the chosen item change at once; the row label follows later, so it is
         // polled for.
         EXPECT_EQ(controllerOf(f).selectedTaskItem->title(), "first, renamed");
         ASSERT_TRUE(corvtest::waitUntil(
             [&f] { return taskLabel(f, 0)->stringValue() == "first, renamed"; }));
     }},
    {"detail_retitle_empty",
     [](EditingFixture& f) -> TextField* { return controllerOf(f).taskTitleTextField; },
     "",
     {},
     [](EditingFixture& f, const QStringList&) {
         // An empty title is refused and the detail field shows the stored title again.
         EXPECT_EQ(fetchTask(f.first.id)->title, "first");
         EXPECT_EQ(controllerOf(f).taskTitleTextField->stringValue(), "first");
     }},
    {"inline_retitle_of_the_chosen_task",
     [](EditingFixture& f) { return taskLabel(f, 0); },
     "first, renamed",
     {},
     [](EditingFixture& f, const QStringList&) {
         EXPECT_EQ(fetchTask(f.first.id)->title, "first, renamed");
         // Retitling the chosen task in its row also updates the detail field.
         EXPECT_EQ(controllerOf(f).taskTitleTextField->stringValue(), "first, renamed");
     }},
    // The context menu edits any row; the detail keeps showing the chosen task.
    {"inline_retitle_of_another_task",
     [](EditingFixture& f) { return taskLabel(f, 1); },
     "second, renamed",
     {},
     [](EditingFixture& f, const QStringList&) {
         EXPECT_EQ(fetchTask(f.second.id)->title, "second, renamed");
         // Only the store and row 1 change; the detail field and selectedTaskItem still show the
         // chosen task.
         EXPECT_EQ(controllerOf(f).taskTitleTextField->stringValue(), "first");
         EXPECT_EQ(controllerOf(f).selectedTaskItem->title(), "first");
         ASSERT_TRUE(corvtest::waitUntil(
             [&f] { return taskLabel(f, 1)->stringValue() == "second, renamed"; }));
     }},
    {"inline_retitle_empty",
     [](EditingFixture& f) { return taskLabel(f, 1); },
     "",
     {},
     [](EditingFixture& f, const QStringList& lines) {
         // Same rule as an empty client name: announced, not stored, and the old title shown
         // again.
         EXPECT_TRUE(lines.contains("it is empty value"));
         EXPECT_EQ(fetchTask(f.second.id)->title, "second");
         EXPECT_EQ(taskLabel(f, 1)->stringValue(), "second");
     }},
    {"search",
     [](EditingFixture& f) -> TextField* { return controllerOf(f).searchTextField; },
     "offer",
     {},
     [](EditingFixture&, const QStringList& lines) {
         // Return in the search field stores nothing; only the lines it writes are checked.
         EXPECT_TRUE(lines.contains("it is search field"));
         EXPECT_EQ(lines.back(), "finished");
     }},
};

TEST_P(EndEditingTest, EachFieldDoesItsPart) {
    const EndEditingCase& c = GetParam();
    // The order matters: `before` may delete the client or sign the user out, and the field is
    // picked only after that.
    if (c.before)
        c.before(*this);
    TextField* field = c.field(*this);
    ASSERT_NE(field, nullptr);
    // Capture starts after all setup, so `lines` holds only what typing and Return wrote.
    StdoutCapture output;
    typeAndReturn(field, c.typed);
    c.check(*this, output.lines());
}

// The case names become test names, so they must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fields, EndEditingTest, ::testing::ValuesIn(kEndEditingCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Editing keys --------------------------------------------------------------------------

struct EditingKeyCase {
    Qt::Key key;
    // The first stdout line the key is expected to write.
    const char* line;
    // Whether the field is still editing after the key.
    bool editingGoesOn;
};

class EditingKeysTest : public EditingFixture,
                        public ::testing::WithParamInterface<EditingKeyCase> {};

TEST_P(EditingKeysTest, ReturnEndsTheEditEscapeAndForwardDeleteAreSwallowed) {
    const EditingKeyCase c = GetParam();
    // Row 0 is the only client, "Acme", in the client list.
    TextField* name = clientCell(0)->label();
    ASSERT_TRUE(name->beginEditing());
    FieldEditor* editor = name->fieldEditor();
    // With the cursor at the start, a forward delete that reached the editor would remove the "A";
    // the unchanged text shows that the key was swallowed.
    editor->moveCursor(QTextCursor::Start);
    StdoutCapture output;
    QTest::keyClick(editor, c.key);
    // value(0) gives an empty string when nothing was written, so the comparison fails instead of
    // indexing past the end.
    EXPECT_EQ(output.lines().value(0), c.line);
    EXPECT_EQ(name->isEditing(), c.editingGoesOn);
    if (c.editingGoesOn) {
        EXPECT_EQ(name->fieldEditor()->toPlainText(), "Acme");
    }
    // No key stores a new name: Return submits the unchanged text.
    EXPECT_EQ(fetchClient(client.id)->name, "Acme");
}

INSTANTIATE_TEST_SUITE_P(Keys, EditingKeysTest,
                         ::testing::Values(EditingKeyCase{Qt::Key_Return, "enter:client", false},
                                           EditingKeyCase{Qt::Key_Delete, "delete", true},
                                           EditingKeyCase{Qt::Key_Escape, "ESC", true}));

// ---- The road of a new task ------------------------------------------------------------------

using NewTaskTest = EditingFixture;

TEST_F(NewTaskTest, ReturnStoresAppendsListsAndSelectsTheTask) {
    typeAndReturn(vc->taskTextField, QStringLiteral("third"));
    // Stored and appended at once; the field is empty and the counter counts it.
    const std::optional<ClientItem> stored = fetchClient(client.id).optional();
    ASSERT_EQ(stored->tasks.size(), 3u);
    // Sorted by the stored index, position 2 is the task appended last, that is, the new one.
    const TaskItem third = stored->tasks.sorted(QStringLiteral("index")).at(2);
    EXPECT_EQ(third.title, "third");
    EXPECT_EQ(vc->taskTextField->stringValue(), QString());
    // The client's counter shows three, the new task counted with the two from SetUp.
    EXPECT_EQ(clientCell(0)->remainingTask(), 3);
    // selectedTaskItem already points at the new task before the list shows its row.
    EXPECT_EQ(vc->selectedTaskItem->id, third.id);

    // The live list adds the row; 0.1 s later the last row is chosen.
    ASSERT_TRUE(corvtest::waitUntil([this] { return vc->taskListTableView->selectedRow() == 2; }));
    EXPECT_EQ(taskTitles(), (QStringList{"first", "second", "third"}));
    // The row data and the displayed result hold the same ids in the same order, so the row was
    // inserted once.
    EXPECT_EQ(taskItemIds(), realmTaskIds());
    EXPECT_TRUE(taskCell(2)->isSelectedStyle());
    EXPECT_EQ(vc->selectedTaskItem->id, third.id);
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), "third");
}

TEST_F(NewTaskTest, UnderTheDoneTabTheTaskIsStoredButNotListed) {
    // A done task, so that it is the only row under the Done tab.
    const TaskItem finished = addTask(client.id, QStringLiteral("finished"), true);
    vc->tabDoneBtn->click();
    ASSERT_EQ(taskTitles(), QStringList{"finished"});

    typeAndReturn(vc->taskTextField, QStringLiteral("third"));
    // Four: first, second, finished and the new task.
    EXPECT_EQ(fetchClient(client.id)->tasks.size(), 4u);
    ASSERT_TRUE(corvtest::waitUntil([this] { return vc->taskListTableView->selectedRow() == 0; }));
    // Waits longer than the delayed selection of a new row, so a late selection of "third" would
    // show in the checks below.
    corvtest::spin(150);
    EXPECT_EQ(taskTitles(), QStringList{"finished"});
    EXPECT_EQ(vc->selectedTaskItem->id, finished.id);
}

// ---- A rename under way when its row is rebuilt -----------------------------------------------

// What rebuilds the row being renamed: the memo written when its pause ends, or a change to the
// record that arrives by sync.
struct RowUpdateCase {
    const char* name;
    // Chooses the client row or the row of task `first`.
    bool clientRow;
    // Runs before the edit begins; the memo case uses it to start a pause that ends during the
    // edit.
    std::function<void(VcFixture::Controller&)> beforeEditing;
    // Makes the row being edited get rebuilt.
    std::function<void(EditingFixture&)> whileEditing;
};

void PrintTo(const RowUpdateCase& c, std::ostream* out) {
    *out << c.name;
}

class RenameDuringRowUpdateTest : public EditingFixture,
                                  public ::testing::WithParamInterface<RowUpdateCase> {
protected:
    // The name field of the row that shows the record now.
    TextField* nameField() {
        // Both tables are searched through their common TableView type.
        appkit::TableView* table = GetParam().clientRow
                                       ? vc->clientListTableView.data()
                                       : static_cast<appkit::TableView*>(vc->taskListTableView);
        const QString id = GetParam().clientRow ? client.id : first.id;
        // The row is looked up by id on each call, because an update can move the record to
        // another row or rebuild its cell, which would make a held pointer stale.
        for (int row = 0; row < table->numberOfRows(); ++row) {
            if (GetParam().clientRow && clientCell(row)->id == id)
                return clientCell(row)->label();
            if (!GetParam().clientRow && taskCell(row)->id == id)
                return taskCell(row)->label();
        }
        // Null when no row shows the record; callers assert on it.
        return nullptr;
    }
    QString storedName() {
        return GetParam().clientRow ? fetchClient(client.id)->name : fetchTask(first.id)->title;
    }
};

TEST_P(RenameDuringRowUpdateTest, TheEditStaysOpenWithWhatWasTypedUntilReturn) {
    const RowUpdateCase& c = GetParam();
    // Lets the lists' first notifications arrive, so they are not taken for the update under test.
    corvtest::spin(20); // the lists' first notifications
    if (c.beforeEditing)
        c.beforeEditing(*vc);
    // Taken before typing, so the check after the update shows the half-typed text was not stored.
    const QString before = storedName();
    if (c.clientRow)
        vc->beginEditingClient(0);
    else
        vc->beginEditingTask(0);
    ASSERT_NE(nameField(), nullptr);
    ASSERT_TRUE(nameField()->isEditing());
    QTest::keyClicks(nameField()->fieldEditor(), QStringLiteral("Half"));

    c.whileEditing(*this);
    // Gives the update's notification time to reach the table.
    corvtest::spin(50);
    EXPECT_EQ(storedName(), before);
    ASSERT_NE(nameField(), nullptr);
    ASSERT_TRUE(nameField()->isEditing());
    // The rebuilt row must still hold the unfinished text.
    EXPECT_EQ(nameField()->fieldEditor()->toPlainText(), "Half");

    QTest::keyClicks(nameField()->fieldEditor(), QStringLiteral(" done"));
    QTest::keyClick(nameField()->fieldEditor(), Qt::Key_Return);
    // Return after the update stores the whole typed name.
    EXPECT_EQ(storedName(), "Half done");
    EXPECT_FALSE(nameField()->isEditing());
}

INSTANTIATE_TEST_SUITE_P(
    Updates, RenameDuringRowUpdateTest,
    ::testing::Values(RowUpdateCase{"task_title_while_its_memo_is_written", false,
                                    [](VcFixture::Controller& vc) {
                                        // The memo is typed before the edit starts, so its pause
                                        // ends while the title is being edited.
                                        QTest::keyClicks(vc.noteTextView,
                                                         QStringLiteral("call back"));
                                    },
                                    [](EditingFixture& f) {
                                        // Waits until the pause has ended and the memo is stored,
                                        // which rebuilds the row.
                                        ASSERT_TRUE(corvtest::waitUntil([&f] {
                                            return fetchTask(f.first.id)->memo == "call back";
                                        }));
                                    }},
                      RowUpdateCase{"task_title_while_a_deadline_arrives_by_sync",
                                    false,
                                    {},
                                    [](EditingFixture& f) {
                                        // A deadline change written to the store, standing for one
                                        // that arrives by sync.
                                        ASSERT_TRUE(updateTaskDeadLine(
                                            f.first.id, QDateTime::currentDateTime().addDays(3)));
                                    }},
                      RowUpdateCase{"client_name_while_a_task_arrives_by_sync",
                                    true,
                                    {},
                                    [](EditingFixture& f) {
                                        // A task appended to the client changes the client row's
                                        // counter.
                                        ASSERT_TRUE(appendTaskToClient(
                                            f.client.id, *createTask(QStringLiteral("by sync"))));
                                    }},
                      RowUpdateCase{"client_name_while_a_client_is_added_above",
                                    true,
                                    {},
                                    [](EditingFixture&) {
                                        const ClientItem above =
                                            *createClient(QStringLiteral("Above"));
                                        // Moving the new client to index 0 pushes "Acme" down a
                                        // row; nameField follows it by id.
                                        ASSERT_TRUE(updateClientIndex(above.id, 0));
                                    }}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- The keys after a retitle ------------------------------------------------------------------

struct RetitleCase {
    const char* name;
    // True: the title is edited in the detail field; false: it is edited in row 0.
    bool inDetail;
};

class KeysAfterRetitleTest : public EditingFixture,
                             public ::testing::WithParamInterface<RetitleCase> {};

// The retitled task's row is drawn as chosen; Delete and Return act on it.
TEST_P(KeysAfterRetitleTest, DeleteAndReturnActOnTheRetitledTask) {
    // Lets the lists' first notifications arrive before the retitle.
    corvtest::spin(20); // the lists' first notifications
    // The cast gives both operands of ?: one pointer type.
    TextField* field = GetParam().inDetail ? static_cast<TextField*>(vc->taskTitleTextField)
                                           : taskCell(0)->label();
    typeAndReturn(field, QStringLiteral("first, renamed"));
    corvtest::spin(50);
    // After the retitle, the row is still drawn and counted as chosen.
    EXPECT_TRUE(taskCell(0)->isSelectedStyle());
    EXPECT_EQ(vc->taskListTableView->selectedRow(), 0);

    // Focus sends the keys below to the table, not to the field that was edited.
    vc->taskListTableView->setFocus();
    QTest::keyClick(vc->taskListTableView, Qt::Key_Backspace);
    ASSERT_EQ(alerts.openSheets(), 1);
    // The delete sheet names the new title, so the row's data was updated along with its label.
    EXPECT_EQ(alerts.openSheet().informativeText(),
              appkit::localized("DeleteInfo").arg("first, renamed"));
    // The sheet is answered with its second button before Return is sent to the table.
    alerts.answer(appkit::AlertSecondButtonReturn);
    QTest::keyClick(vc->taskListTableView, Qt::Key_Return);
    // Return on the table starts editing the chosen row's label.
    EXPECT_TRUE(taskCell(0)->label()->isEditing());

    // Another list starts with no row chosen.
    vc->tabDoneBtn->click();
    // -1 means no row is chosen.
    EXPECT_EQ(vc->taskListTableView->selectedRow(), -1);
}

INSTANTIATE_TEST_SUITE_P(Retitles, KeysAfterRetitleTest,
                         ::testing::Values(RetitleCase{"in_its_row", false},
                                           RetitleCase{"in_the_detail", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- The memo --------------------------------------------------------------------------------

using MemoTest = EditingFixture;

// Whether a memo write is still to come.
bool memoWritePending(const VcFixture::Controller& vc) {
    // The timer may not exist yet; a write is pending only while it exists and runs.
    return vc.memoTypingTimer && vc.memoTypingTimer->isActive();
}

TEST_F(MemoTest, ABurstOfKeystrokesIsWrittenOnceAfterThePause) {
    StdoutCapture output;
    QTest::keyClicks(vc->noteTextView, QStringLiteral("call back on Monday"));
    // While typing, nothing is stored yet.
    EXPECT_EQ(fetchTask(first.id)->memo, QString());
    // Each keystroke started the half-second pause again; its end writes the memo, once.
    ASSERT_TRUE(memoWritePending(*vc));
    EXPECT_EQ(vc->memoTypingTimer->interval(), 500);
    EXPECT_TRUE(vc->memoTypingTimer->isSingleShot());
    // fireTimer makes the timer time out without waiting the 500 ms.
    ASSERT_TRUE(corvtest::fireTimer(vc->memoTypingTimer));
    EXPECT_EQ(fetchTask(first.id)->memo, "call back on Monday");
    EXPECT_FALSE(memoWritePending(*vc));
    // One write for all 19 keystrokes.
    EXPECT_EQ(output.lines().count("success to update memo"), 1);
    EXPECT_EQ(vc->selectedTaskItem->memoText, "call back on Monday");
}

// What ends the pause early: the memo typed so far is written to the task it was typed for.
struct MemoFlushCase {
    const char* name;
    std::function<void(VcFixture::Controller&)> interrupt;
};

class MemoFlushTest : public EditingFixture, public ::testing::WithParamInterface<MemoFlushCase> {};

TEST_P(MemoFlushTest, TheMemoGoesToTheTaskItWasTypedFor) {
    // The user is kept so that storedMemo can make it current again after the sign_out case.
    const std::shared_ptr<syncclient::SyncUser> user = syncclient::SyncUser::current();
    // After a sign-out the same user's database is read again.
    const auto storedMemo = [&user](const QString& id) {
        if (!syncclient::SyncUser::current())
            syncclient::SyncUser::setCurrent(user->identity(), user->userName());
        return fetchTask(id)->memo;
    };
    QTest::keyClicks(vc->noteTextView, QStringLiteral("for the first"));
    // The interruption comes while the pause is still running.
    GetParam().interrupt(*vc);
    // The interruption wrote the typed memo to `first`, the task it was typed for.
    EXPECT_EQ(storedMemo(first.id), "for the first");
    // Nothing is left for the pause's end to write elsewhere.
    EXPECT_FALSE(memoWritePending(*vc));
    // `second` is chosen in one case, and its memo stays empty.
    EXPECT_EQ(storedMemo(second.id), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, MemoFlushTest,
    ::testing::Values(
        MemoFlushCase{"another_task_chosen",
                      [](VcFixture::Controller& vc) { vc.taskListTableView->selectRow(1); }},
        MemoFlushCase{"another_tab", [](VcFixture::Controller& vc) { vc.tabAllBtn->click(); }},
        MemoFlushCase{"refresh", [](VcFixture::Controller& vc) { vc.headerButtonClicked(13); }},
        MemoFlushCase{"sign_out",
                      [](VcFixture::Controller& vc) {
                          vc.signOut();
                          ASSERT_TRUE(
                              corvtest::waitUntil([] { return !syncclient::SyncUser::current(); }));
                      }},
        MemoFlushCase{"quit",
                      [](VcFixture::Controller&) {
                          // Emits the application's aboutToQuit signal directly, so its handlers
                          // run at once without the application quitting.
                          QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
                      }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MemoTest, ShowingATasksMemoIsNoTyping) {
    // Stored directly, so that showing it later is the only thing that touches the note view.
    ASSERT_TRUE(updateTaskMemo(second.id, QStringLiteral("stored")));
    StdoutCapture output;
    vc->taskListTableView->selectRow(1);
    // Choosing the task loads its memo into the note view.
    EXPECT_EQ(vc->noteTextView->toPlainText(), "stored");
    EXPECT_FALSE(memoWritePending(*vc));
    // Loading a memo must neither start the pause nor write anything.
    EXPECT_FALSE(output.lines().contains("save it to DB"));
}

} // namespace
