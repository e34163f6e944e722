#pragma once

#include "Realm/RealmModels.h"
#include "VC/MainTaskManagementVC.h"

#include <appkit/TableView.h>
#include <testing/RecordingAlertPresenter.h>
#include <testing/RecordingSounds.h>
#include <testing/RecordingWorkspace.h>
#include <testing/ScopedShared.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The real main view controller on the real store, shown offscreen, with a fresh sync user
// (so a database of its own) and the dialogs, pages and sounds recorded instead of shown.
class VcFixture : public ::testing::Test {
public:
    // The controller with its state open to the tests (the state is private to everyone else).
    class Controller : public MainTaskManagementVC {
    public:
        using MainTaskManagementVC::addBtnForDate;
        using MainTaskManagementVC::addClientBtn;
        using MainTaskManagementVC::blankSelectionVC;
        using MainTaskManagementVC::calHeightConstraint;
        using MainTaskManagementVC::checkDeadlineTimer;
        using MainTaskManagementVC::clientEditingId;
        using MainTaskManagementVC::clientEditingRow;
        using MainTaskManagementVC::clientListPanel;
        using MainTaskManagementVC::clientListTableView;
        using MainTaskManagementVC::clientNameLabel;
        using MainTaskManagementVC::clientRowMenu;
        using MainTaskManagementVC::currentDate;
        using MainTaskManagementVC::currentDateAndTimerLabel;
        using MainTaskManagementVC::datePicker;
        using MainTaskManagementVC::datePickerBaseView;
        using MainTaskManagementVC::dateTimer;
        using MainTaskManagementVC::db;
        using MainTaskManagementVC::doneBtn;
        using MainTaskManagementVC::fbUser;
        using MainTaskManagementVC::filesList;
        using MainTaskManagementVC::folderTitleTextField;
        using MainTaskManagementVC::goToParentFolderBtn;
        using MainTaskManagementVC::horizontalSplitView;
        using MainTaskManagementVC::isActiveAccount;
        using MainTaskManagementVC::isSearchResultAction;
        using MainTaskManagementVC::MainTaskManagementVC;
        using MainTaskManagementVC::memoTypingTimer;
        using MainTaskManagementVC::nameTextField;
        using MainTaskManagementVC::newClientPanel;
        using MainTaskManagementVC::noteTextView;
        using MainTaskManagementVC::noteView;
        using MainTaskManagementVC::notificationToken;
        using MainTaskManagementVC::realmClients;
        using MainTaskManagementVC::realmTasks;
        using MainTaskManagementVC::searchResultPanel;
        using MainTaskManagementVC::searchTaskItems;
        using MainTaskManagementVC::searchTextField;
        using MainTaskManagementVC::selectDestinationVC;
        using MainTaskManagementVC::selectedClientItem;
        using MainTaskManagementVC::selectedTaskItem;
        using MainTaskManagementVC::tabAllBtn;
        using MainTaskManagementVC::tabDoneBtn;
        using MainTaskManagementVC::tabOngoingBtn;
        using MainTaskManagementVC::taskItems;
        using MainTaskManagementVC::taskListPanel;
        using MainTaskManagementVC::taskListTableView;
        using MainTaskManagementVC::taskPanelHeightConstraint;
        using MainTaskManagementVC::taskRowMenu;
        using MainTaskManagementVC::taskSearchResultTableView;
        using MainTaskManagementVC::taskTextField;
        using MainTaskManagementVC::taskTitleTextField;
        using MainTaskManagementVC::tmpSelectedTaskRow;
        using MainTaskManagementVC::workspaceTableView;

        // Where the window's sync logins go.
        void setSyncAuthServerURL(const QString& url) { accountSession_.setSyncAuthServerURL(url); }
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // The client list as the sync login's completion loads it.
    void loadClients();

    static ClientItem addClient(const QString& name);
    static TaskItem addTask(const QString& clientId, const QString& title, bool done = false,
                            std::optional<QDateTime> deadLine = std::nullopt,
                            const QString& memo = QString(),
                            const QString& workSpaceUrl = QString());
    // The controller's lists loaded, its clock at a fixed moment (7 March 2024, 09:41), and its
    // first client and, under the ALL tab, that client's first task chosen.
    static void showFirstTask(Controller& controller);
    // Now plus whole days, at noon so that a change of day never lies in between.
    static QDateTime daysFromNow(int days);

    // What a row of a table shows (the row's cell made when it has none on screen).
    QStringList clientNames() const;
    QStringList taskTitles() const;
    ClientCellView* clientCell(int row) const;
    TaskCellView* taskCell(int row) const;
    // Ids of the row data and of the displayed result, which must match.
    QStringList taskItemIds() const;
    QStringList realmTaskIds() const;

    // The account counts as signed in (or not) without the sign-in services.
    void setActiveAccount(bool active) { vc->accountSession_.isActiveAccount_ = active; }

    // Spins the event loop until the table shows `rows` rows.
    static bool waitForRows(appkit::TableView* table, int rows);

    appkit::testing::RecordingAlertPresenter alerts;
    appkit::testing::RecordingWorkspace workspace;
    appkit::testing::RecordingSounds sounds;
    std::unique_ptr<Controller> vc;

private:
    std::optional<appkit::testing::ScopedShared<appkit::AlertPresenter>> alertsInstalled_;
    std::optional<appkit::testing::ScopedShared<appkit::Workspace>> workspaceInstalled_;
    std::optional<appkit::testing::ScopedShared<appkit::Sounds>> soundsInstalled_;
};
