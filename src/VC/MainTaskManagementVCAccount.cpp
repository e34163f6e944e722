// The account session's entry points on the main window, and the window's side of it: what the
// window shows when a user signs in, when the sync login has completed and when the user signs
// out. The session itself (src/Account) holds the account's state and does the work.
#include "VC/AlertSheet.h"
#include "VC/ListNotice.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <appkit/TableView.h>
#include <client/SyncUser.h>

namespace {

const char* const syncNoticeName = "sync_data_notice";

// That the account's synced data could not be opened, and the way out.
QString syncFailureMessage(const AccountSession& session) {
    return appkit::localized("SyncDataNotOpened")
        .arg(session.user() ? session.user()->email() : QString());
}

QString syncFailureInformation(const AccountSession& session) {
    return appkit::localized(session.syncLoginRefused() ? "SyncLoginRefusedInfo"
                                                        : "SyncServerUnreachableInfo");
}

} // namespace

fb::Auth* MainTaskManagementVC::firebaseAuth() const {
    return accountSession_.firebaseAuth();
}

void MainTaskManagementVC::checkAuthState() {
    accountSession_.checkAuthState();
}

void MainTaskManagementVC::listenUserDocument() {
    accountSession_.listenUserDocument();
}

void MainTaskManagementVC::handleUserDocument(const std::optional<fb::DocumentSnapshot>& snapshot,
                                              const std::optional<fb::Error>& error,
                                              const fb::User& user) {
    accountSession_.handleUserDocument(snapshot, error, user);
}

void MainTaskManagementVC::loginRealm(const QString& username, const QString& password,
                                      bool registerUser) {
    accountSession_.loginRealm(username, password, registerUser);
}

void MainTaskManagementVC::handleRealmLoginResult(
    const std::shared_ptr<syncclient::SyncUser>& user,
    const std::optional<syncclient::SyncError>& error) {
    accountSession_.handleRealmLoginResult(user, error);
}

void MainTaskManagementVC::saveRealmId(const QString& value) {
    accountSession_.saveRealmId(value);
}

void MainTaskManagementVC::signOut() {
    accountSession_.signOut();
}

void MainTaskManagementVC::changeAccountStatus() {
    accountSession_.changeAccountStatus();
}

void MainTaskManagementVC::resetSelection() {
    selectedTaskItem.reset();
    selectedClientItem.reset();
    clientEditingRow.reset();
    clientEditingId.reset();
    tmpSelectedTaskRow.reset();
    tmpSelectedTaskId.reset();
    isSearchResultAction = false;
    for (appkit::TableView* table :
         {clientListTableView.data(), static_cast<appkit::TableView*>(taskListTableView.data())}) {
        if (table)
            table->deselectAll();
    }
}

void MainTaskManagementVC::accountSignedIn() {
    resetSelection();
    showSyncDataState();
}

void MainTaskManagementVC::accountSignedOut() {
    resetSelection();
    if (realmClients) {
        // No sync user any more: the client query gives nothing.
        realmClients.reset();
        notificationToken.invalidate();
        if (clientListTableView)
            clientListTableView->reloadData();
    }
    // The signed-out user's tasks leave the window too, rather than staying readable in rows the
    // table could rebuild.
    if (realmTasks)
        clearTaskList();
    clearTaskDetail();
    clientNameLabel->setStringValue(QString());
    clearWorkingFolderPanel();
    dimNoteView();
    showSyncDataState();
}

QString MainTaskManagementVC::syncDataFailureText() const {
    return syncFailureMessage(accountSession_) + QStringLiteral("\n\n") +
           syncFailureInformation(accountSession_);
}

void MainTaskManagementVC::showSyncDataState() {
    const bool failed = accountSession_.syncLoginError().has_value();
    for (appkit::TableView* table :
         {clientListTableView.data(), static_cast<appkit::TableView*>(taskListTableView.data())}) {
        if (failed)
            showListNotice(table, syncNoticeName, syncDataFailureText());
        else
            hideListNotice(table, syncNoticeName);
    }
}

void MainTaskManagementVC::syncLoginFailed() {
    showSyncDataState();
    beginSheet(this,
               makeAlert(syncFailureMessage(accountSession_),
                         syncFailureInformation(accountSession_), {appkit::localized("Close")}));
}
