// Choosing rows: a client shows its open tasks, a task fills the detail and opens its folder,
// a file row is the chosen entry, a search result leads to its client and then its task.
#include "VcFixture.h"

#include "Browser/DropboxRelativeFolder.h"
#include "TestSupport.h"
#include "VC/DatePicker.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTabButton.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <client/SyncUser.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using SelectionTest = VcFixture;

TEST_F(SelectionTest, ChoosingAClientShowsItsOpenTasksWithAnEmptyDetail) {
    // Adding a client before Acme puts Acme on row 1, so the editing row checked below is not just
    // a default of 0.
    addClient(QStringLiteral("Other"));
    const ClientItem client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("open"));
    // The finished task must stay out of the list, since a freshly chosen client is shown under
    // the ongoing tab, as the tab colours below confirm.
    addTask(client.id, QStringLiteral("finished"), true);
    loadClients();

    vc->clientListTableView->selectRow(1);
    EXPECT_EQ(vc->clientEditingId, client.id);
    EXPECT_EQ(vc->clientEditingRow, 1);
    ASSERT_TRUE(vc->selectedClientItem);
    EXPECT_EQ(vc->selectedClientItem->id, client.id);
    EXPECT_EQ(vc->clientNameLabel->stringValue(), "Acme");
    EXPECT_EQ(taskTitles(), QStringList{"open"});
    EXPECT_EQ(vc->tabOngoingBtn->label()->textColor(), vc->tabOngoingBtn->activeColor);
    EXPECT_EQ(vc->tabAllBtn->label()->textColor(), vc->tabAllBtn->inactiveColor);
    // With a client chosen but no task, the note editor is hidden, the note area is dimmed to 0.3
    // opacity and the folder title asks for a working folder.
    EXPECT_FALSE(vc->selectedTaskItem);
    EXPECT_FALSE(vc->noteTextView->isVisibleTo(vc.get()));
    EXPECT_DOUBLE_EQ(layerOpacity(vc->noteView), 0.3);
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), appkit::localized("SelectWorkingFolder"));
}

TEST_F(SelectionTest, ChoosingATaskFillsTheDetailPanel) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    // The deadline lies three days ahead so that the picker's exact value tells it apart from the
    // fallback checked for the second task.
    const QDateTime due = daysFromNow(3);
    addTask(client.id, QStringLiteral("with deadline"), false, due, QStringLiteral("the memo"));
    addTask(client.id, QStringLiteral("without deadline"));
    loadClients();
    vc->clientListTableView->selectRow(0);

    vc->taskListTableView->selectRow(0);
    ASSERT_TRUE(vc->selectedTaskItem);
    EXPECT_EQ(vc->selectedTaskItem->title(), "with deadline");
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), "with deadline");
    EXPECT_EQ(vc->noteTextView->toPlainText(), "the memo");
    EXPECT_TRUE(vc->noteTextView->isVisibleTo(vc.get()));
    EXPECT_DOUBLE_EQ(layerOpacity(vc->noteView), 1.0);
    EXPECT_EQ(vc->datePicker->dateValue(), due);
    EXPECT_TRUE(taskCell(0)->isSelectedStyle());
    // This task stores no working folder, so choosing it leaves no folder chosen.
    EXPECT_FALSE(vc->selectedFolder().has_value());

    // The second task has neither memo nor deadline: the memo empties, the picker falls back to
    // roughly now (within 60 seconds) and the selected style moves from row 0 to row 1.
    vc->taskListTableView->selectRow(1);
    EXPECT_EQ(vc->noteTextView->toPlainText(), QString());
    EXPECT_LE(qAbs(vc->datePicker->dateValue().secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_FALSE(taskCell(0)->isSelectedStyle());
    EXPECT_TRUE(taskCell(1)->isSelectedStyle());
}

TEST_F(SelectionTest, ATaskFolderInAnotherUsersDropboxOpensInOurs) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    // The stored folder lies under another user's home; only the part from Dropbox on should carry
    // over to our HOME, with %20 read back as a space.
    addTask(client.id, QStringLiteral("task"), false, std::nullopt, QString(),
            QStringLiteral("file:///Users/someone/Dropbox/Clients/Acme%20Inc/"));
    // The test's own HOME has no Dropbox folder; never touch one that exists.
    if (QDir(QDir::homePath() + "/Dropbox").exists())
        GTEST_SKIP() << "HOME holds a Dropbox folder";
    // The matching folder is made under our HOME before the task is chosen, and removed again at
    // the end.
    const QString ours = QDir::homePath() + "/Dropbox/Clients/Acme Inc";
    ASSERT_TRUE(QDir().mkpath(ours));
    loadClients();
    vc->clientListTableView->selectRow(0);
    vc->taskListTableView->selectRow(0);
    ASSERT_TRUE(vc->selectedFolder().has_value());
    // The chosen folder keeps the trailing slash of the stored URL.
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), QDir::homePath() + "/Dropbox/Clients/Acme Inc/");
    // The stored folder is left as it was.
    EXPECT_EQ(fetchTask(vc->selectedTaskItem->id)->workSpaceUrl,
              "file:///Users/someone/Dropbox/Clients/Acme%20Inc/");
    // The whole Dropbox folder is removed only because the skip above showed it did not exist
    // before the test.
    QDir(QDir::homePath() + "/Dropbox").removeRecursively();
}

TEST_F(SelectionTest, FileRowsSetTheChosenEntry) {
    QTemporaryDir folder;
    // The folder holds one directory and one file, so the listing has exactly two entries.
    ASSERT_TRUE(QDir(folder.path()).mkdir("b"));
    QFile file(folder.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    vc->setSelectedFolder(QUrl::fromLocalFile(folder.path() + "/"));
    ASSERT_EQ(vc->filesList().size(), 2);
    // Selecting row 1 makes the second listed entry the chosen one; row -1 clears the table's
    // selection and with it the chosen entry.
    vc->workspaceTableView->selectRow(1);
    EXPECT_EQ(vc->selectedItem(), vc->filesList().at(1));
    vc->workspaceTableView->selectRow(-1);
    EXPECT_FALSE(vc->selectedItem().has_value());
}

// The client of a search hit may lie far down the list, with no row on screen; the hit still
// leads to that client and task, found by id.
TEST_F(SelectionTest, ASearchResultLeadsToItsClientAndThenItsTask) {
    // After the loop target holds the 60th client, which is listed last, on row 59.
    ClientItem target;
    for (int i = 0; i < 60; ++i)
        target = addClient(QStringLiteral("Client %1").arg(i));
    // One open and one done task: the done hit is listed only under the ALL tab, so reaching it
    // forces a tab switch.
    addTask(target.id, QStringLiteral("first"));
    const TaskItem hit = addTask(target.id, QStringLiteral("the hit"), true);
    loadClients();
    // The hit is put into the search table directly, without running a search, and the table is
    // reloaded so row 0 exists.
    vc->addSearchTaskItem(vc->makeTaskRowCell(hit));
    vc->taskSearchResultTableView->reloadData();
    const int targetRow = vc->clientListTableView->numberOfRows() - 1;
    ASSERT_EQ(vc->realmClients->at(targetRow).id, target.id);
    // No cell exists yet for row 59 (viewAtColumn is asked not to create one), so the client can
    // only be found through its record, not through an on-screen cell.
    ASSERT_EQ(vc->clientListTableView->viewAtColumn(0, targetRow, false), nullptr);

    vc->taskSearchResultTableView->selectRow(0);
    // The client is chosen by its record, its row brought on screen with the chosen bar.
    EXPECT_EQ(vc->clientListTableView->selectedRow(), targetRow);
    ASSERT_TRUE(vc->selectedClientItem);
    EXPECT_EQ(vc->selectedClientItem->id, target.id);
    EXPECT_EQ(vc->clientNameLabel->stringValue(), target.name);
    EXPECT_EQ(clientCell(targetRow)->statusBar()->layerStyle().backgroundColor,
              ClientCellView::selectedStatusColor());
    EXPECT_EQ(vc->clientEditingId, target.id);
    // The flag that marks a search-driven selection is cleared once the client has been chosen.
    EXPECT_FALSE(vc->isSearchResultAction);
    // Under "ALL", so the done task is listed.
    EXPECT_EQ(vc->tabAllBtn->label()->textColor(), vc->tabAllBtn->activeColor);
    EXPECT_EQ(taskTitles(), (QStringList{"first", "the hit"}));
    EXPECT_TRUE(vc->searchTaskItems.front()->isSelectedStyle());

    // The task may be chosen only after a later turn of the event loop, so the test polls for it.
    ASSERT_TRUE(corvtest::waitUntil(
        [this, &hit] { return vc->selectedTaskItem && vc->selectedTaskItem->id == hit.id; }));
    // Under ALL the list reads "first", "the hit", so the hit sits on row 1.
    EXPECT_EQ(vc->taskListTableView->selectedRow(), 1);
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), "the hit");
}

// The task table reloads for every client and tab: the row chosen before is no choice in the
// new list, so the task at the same row can be chosen.
TEST_F(SelectionTest, TheTaskAtTheSameRowCanBeChosenAfterSwitchingClientOrTab) {
    // In these tests clients are listed in the order they were added, so Second is row 0 and First
    // row 1, as the assertion below confirms.
    const ClientItem second = addClient(QStringLiteral("Second"));
    const ClientItem first = addClient(QStringLiteral("First"));
    const TaskItem secondsTask = addTask(second.id, QStringLiteral("second's"));
    addTask(first.id, QStringLiteral("first's"));
    loadClients();
    ASSERT_EQ(clientNames(), (QStringList{"Second", "First"}));

    vc->clientListTableView->selectRow(1);
    vc->taskListTableView->selectRow(0);
    ASSERT_TRUE(vc->selectedTaskItem);

    // Switching to ALL reloads First's tasks and drops the chosen task.
    vc->tabAllBtn->click();
    ASSERT_FALSE(vc->selectedTaskItem);
    // Row 0 is chosen again; had the table kept its earlier selection of row 0, this call would
    // change nothing and no task would be chosen.
    vc->taskListTableView->selectRow(0);
    ASSERT_TRUE(vc->selectedTaskItem);
    EXPECT_EQ(vc->selectedTaskItem->title(), "first's");

    // Changing the client likewise reloads the table, and row 0 now holds Second's only task.
    vc->clientListTableView->selectRow(0);
    vc->taskListTableView->selectRow(0);
    ASSERT_TRUE(vc->selectedTaskItem);
    EXPECT_EQ(vc->selectedTaskItem->id, secondsTask.id);
    EXPECT_EQ(vc->taskTitleTextField->stringValue(), "second's");
}

TEST_F(SelectionTest, ASearchHitOnATaskOfTheChosenClientChoosesTheTask) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("open"));
    const TaskItem hit = addTask(client.id, QStringLiteral("the hit"), true);
    loadClients();
    vc->clientListTableView->selectRow(0);
    // The open task on row 0 is chosen first, so the hit has to move the task selection, not just
    // set it.
    vc->taskListTableView->selectRow(0);
    vc->addSearchTaskItem(vc->makeTaskRowCell(hit));
    vc->taskSearchResultTableView->reloadData();

    vc->taskSearchResultTableView->selectRow(0);
    // The hit is done, so the tab switches to ALL even though its client was already chosen.
    EXPECT_EQ(vc->tabAllBtn->label()->textColor(), vc->tabAllBtn->activeColor);
    ASSERT_TRUE(corvtest::waitUntil(
        [this, &hit] { return vc->selectedTaskItem && vc->selectedTaskItem->id == hit.id; }));
    EXPECT_EQ(vc->taskListTableView->selectedRow(), 1);
}

// What a sign-out leaves chosen must not come back with the next sign-in's client list.
TEST_F(SelectionTest, TheSelectionStartsFreshAfterSigningOutAndInAgain) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("open"));
    loadClients();
    vc->clientListTableView->selectRow(0);
    vc->taskListTableView->selectRow(0);
    // The identity is kept so the same sync user can be made current again after signing out.
    const QString identity = syncclient::SyncUser::current()->identity();

    vc->signOut();
    // Signing out may finish later; the wait holds until no sync user is current.
    ASSERT_TRUE(corvtest::waitUntil([] { return !syncclient::SyncUser::current(); }));
    // The next sign-in's sync login makes the same sync user current and loads the clients.
    syncclient::SyncUser::setCurrent(identity, QStringLiteral("tester@example.com"));
    loadClients();

    ASSERT_EQ(clientNames(), QStringList{"Acme"});
    // A transparent status bar means the row is not drawn as chosen.
    EXPECT_EQ(clientCell(0)->statusBar()->layerStyle().backgroundColor, QColor(Qt::transparent));
    EXPECT_FALSE(vc->clientEditingId.has_value());
    EXPECT_FALSE(vc->clientEditingRow.has_value());
    EXPECT_FALSE(vc->selectedClientItem);
    EXPECT_FALSE(vc->selectedTaskItem);
    EXPECT_EQ(vc->clientListTableView->selectedRow(), -1);
    EXPECT_TRUE(vc->clientNameLabel->stringValue().isEmpty());
    // With no client chosen, no tasks are listed.
    EXPECT_EQ(vc->taskListTableView->numberOfRows(), 0);

    // Choosing the same client again shows it.
    vc->clientListTableView->selectRow(0);
    EXPECT_EQ(vc->clientNameLabel->stringValue(), "Acme");
    EXPECT_EQ(taskTitles(), QStringList{"open"});
}

// stored is the URL string kept with a task, home the home path to map into, and mapped the
// FullyEncoded result expected, or nullopt when no URL can be made.
struct FolderCase {
    const char* name;
    QString stored;
    QString home;
    std::optional<QString> mapped;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class DropboxMapping : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DropboxMapping, MapsStoredFolders) {
    const FolderCase& c = GetParam();
    const std::optional<QUrl> mapped = dropboxRelativeFolder(c.stored, c.home);
    // Presence is compared first, so a missing result fails here rather than being dereferenced
    // below.
    ASSERT_EQ(mapped.has_value(), c.mapped.has_value());
    if (mapped) {
        EXPECT_EQ(mapped->toString(QUrl::FullyEncoded), *c.mapped);
    }
}

// Another user's home is swapped for ours from the first Dropbox segment on, even for a bare
// Dropbox root; the deep path under /Volumes, a "Dropbox Team" segment and a path outside Dropbox
// are left unchanged; an encoded question mark stays encoded; a string that is no URL yields
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Folders, DropboxMapping,
    ::testing::Values(FolderCase{"OtherHome", "file:///Users/u1/Dropbox/Clients/Acme/", "/Users/u2",
                                 "file:///Users/u2/Dropbox/Clients/Acme/"},
                      FolderCase{"DropboxRoot", "file:///Users/u1/Dropbox/", "/home/u2",
                                 "file:///home/u2/Dropbox/"},
                      FolderCase{"NotAnchored", "file:///Volumes/Disk/Users/u1/Work/Dropbox/x/",
                                 "/home/me", "file:///Volumes/Disk/Users/u1/Work/Dropbox/x/"},
                      FolderCase{"FirstDropboxWins", "file:///Users/u1/Dropbox/a/Dropbox/b/",
                                 "/home/me", "file:///home/me/Dropbox/a/Dropbox/b/"},
                      FolderCase{"TeamFolder", "file:///Users/u1/Dropbox%20Team/x/", "/home/me",
                                 "file:///Users/u1/Dropbox%20Team/x/"},
                      FolderCase{"OutsideDropbox", "file:///home/me/Work/", "/home/me",
                                 "file:///home/me/Work/"},
                      FolderCase{"QuestionMarkInName", "file:///Users/u1/Dropbox/a%3Fb/",
                                 "/home/me", "file:///home/me/Dropbox/a%3Fb/"},
                      FolderCase{"NotAUrl", "http://[::1", "/home/me", std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& param) {
        // Case names become test names, so they hold only letters and digits.
        return std::string(param.param.name);
    });

} // namespace
