// The account dialogs and the window's side of the account session, driven through the real
// main view controller against the local sign-in and document emulators and a sync server of the
// test's own.
#include "Account/WebAppAddress.h"
#include "EmulatorAccountTest.h"
#include "EmulatorAdmin.h"
#include "Realm/RealmModels.h"
#include "StdoutCapture.h"
#include "SyncServerProcess.h"
#include "TestSupport.h"
#include "VcFixture.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>
#include <firebase/App.h>
#include <firebase/Auth.h>
#include <firebase/CollectionReference.h>
#include <firebase/Firestore.h>
#include <testing/RecordingAlertPresenter.h>
#include <testing/RecordingWorkspace.h>
#include <testing/ScopedShared.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

namespace {

using appkit::AlertFirstButtonReturn;
using appkit::AlertSecondButtonReturn;
using appkit::AlertThirdButtonReturn;
using syncclient::SyncUser;

// Drives the real controller with a recording alert presenter and workspace installed as the
// shared ones, so the test captures and answers every sheet and opened URL instead of showing
// them.
class AccountDialogsTest : public EmulatorAccountTest {
protected:
    // The window is destroyed before every sign-in is ended, so the next test starts with neither.
    void TearDown() override {
        vc.reset();
        signOutEverywhere();
    }

    void startWindow() {
        vc = std::make_unique<VcFixture::Controller>();
        // Set before show, so any sync login the window begins goes to this test's server.
        vc->setSyncAuthServerURL(server_->baseUrl());
        vc->resize(1180, 740);
        vc->show();
    }

    std::optional<QString> documentRealmId(const QString& uid) {
        // Reads the realm id stored in the user's document through the database the window uses.
        return documentRealmIdIn(*vc->db(), uid);
    }

    static int count(const QStringList& lines, const QString& line) {
        // Only exact matches count: a line with more text after it is not counted.
        return static_cast<int>(lines.count(line));
    }

    // Signed in, the document followed, the sync login done and the clients loaded.
    void startSignedIn(const EmulatorAdmin::Account& account) {
        signInBeforeStart(account);
        startWindow();
        // Waits past the sync login until the window also holds its client results.
        ASSERT_TRUE(corvtest::waitUntil(
            [this] { return SyncUser::current() && vc->realmClients.has_value(); },
            kServiceWaitMs));
    }

    // Starts the window with nobody signed in and answers its login sheet with `password`.
    void signInThroughTheSheet(const EmulatorAdmin::Account& account, const QString& password) {
        startWindow();
        // The login sheet must be the only sheet open; its fields are filled before Login, the
        // first button, is pressed.
        ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
        loginField("email")->setText(account.email);
        loginField("password")->setText(password);
        alerts.answer(AlertFirstButtonReturn);
    }

    // The text over a list that says its data could not be opened, if shown.
    static std::optional<QString> syncNotice(appkit::TableView* table) {
        const auto* notice =
            table->viewport()->findChild<QLabel*>(QStringLiteral("sync_data_notice"));
        // Uses isVisibleTo the table rather than isVisible, so the answer holds whether or not the
        // window itself is on screen.
        if (!notice || !notice->isVisibleTo(table))
            return std::nullopt;
        return notice->text();
    }

    QLineEdit* loginField(const char* name) const {
        // Finds the field by object name in the open sheet's accessory view; gives null when it
        // has none by that name.
        return alerts.openSheet().accessoryView()->findChild<QLineEdit*>(name);
    }

    // Declared before their ScopedShared installers, so they exist when installed and outlive the
    // installation; vc is declared last and so is destroyed first.
    appkit::testing::RecordingAlertPresenter alerts;
    appkit::testing::RecordingWorkspace workspace;
    appkit::testing::ScopedShared<appkit::AlertPresenter> alertsInstalled{alerts};
    appkit::testing::ScopedShared<appkit::Workspace> workspaceInstalled{workspace};
    std::unique_ptr<VcFixture::Controller> vc;
};

TEST_F(AccountDialogsTest, AStoredVerifiedUserRegistersTheSyncAccountThenLogsInAgain) {
    // Two logins follow: the first registers the sync account, and the second follows the realm id
    // that the first wrote to the document.
    const auto account = verifiedUserWithDocument();
    signInBeforeStart(account);
    StdoutCapture output;
    startWindow();

    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return count(output.lines(), "success to login to realm cloud") == 2; },
        kServiceWaitMs));
    const QStringList lines = output.lines();
    EXPECT_EQ(count(lines, "this is the initial login for realm, so we make new account"), 1);
    EXPECT_EQ(count(lines, "this is the second login for realm, so we just login"), 1);
    ASSERT_TRUE(SyncUser::current());
    EXPECT_EQ(documentRealmId(account.uid), SyncUser::current()->identity());
    // No sheet at all: a stored verified user starts without the login sheet or the success sheet.
    EXPECT_EQ(alerts.shown().size(), 0u);
    EXPECT_TRUE(vc->isActiveAccount());
    EXPECT_TRUE(vc->taskTextField->isEnabled());

    // From here the client list follows the user's database.
    ASSERT_TRUE(createClient(QStringLiteral("Acme")).has_value());
    // The client was written straight into the sync database; the list picks it up by itself.
    EXPECT_TRUE(
        corvtest::waitUntil([this] { return vc->clientListTableView->numberOfRows() == 1; }));
}

TEST_F(AccountDialogsTest, EachShowingOfTheWindowKeepsOneDocumentListener) {
    const auto account = verifiedUserWithDocument();
    StdoutCapture output;
    startSignedIn(account);
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return count(output.lines(), "success to login to realm cloud") == 2; },
        kServiceWaitMs));

    // Hiding and showing the window brings one more login, the third.
    vc->hide();
    vc->show();
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return count(output.lines(), "success to login to realm cloud") == 3; },
        kServiceWaitMs));
    // One more change of the document: one more login, not one per showing.
    ASSERT_TRUE(writeUserDocument(account, SyncUser::current()->identity(), "changed"));
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return count(output.lines(), "success to login to realm cloud") >= 4; },
        kServiceWaitMs));
    // Waits twice the emulator's listen interval plus a margin, so any extra listener would have
    // delivered its login by now; the count must still be 4.
    corvtest::spin(int(2 * firebase->firestore().listenInterval().count()) + 500);
    EXPECT_EQ(count(output.lines(), "success to login to realm cloud"), 4);
}

TEST_F(AccountDialogsTest, WithNoStoredUserTheLoginSheetIsShown) {
    startWindow();
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("Login"));
    EXPECT_EQ(alerts.openSheet().buttonTitles(),
              (QStringList{appkit::localized("Login"), appkit::localized("Cancel"),
                           appkit::localized("DoNotHaveAccount")}));
    EXPECT_FALSE(vc->isActiveAccount());
    EXPECT_FALSE(vc->taskTextField->isEnabled());
    EXPECT_FALSE(vc->fbUser().has_value());

    // Login with an empty password sends nothing and shows nothing more.
    loginField("email")->setText(QStringLiteral("someone@example.com"));
    StdoutCapture output;
    // Answered with no password set: the press is logged, but no sign-in is tried and no failure
    // sheet follows.
    alerts.answer(AlertFirstButtonReturn);
    corvtest::spin(300);
    EXPECT_TRUE(output.lines().contains("Login"));
    EXPECT_FALSE(output.lines().contains("login now"));
    EXPECT_EQ(alerts.openSheets(), 0);

    // Without a user the menu item asks for a login; the third button opens the web page.
    vc->loginMenuItemSelected();
    ASSERT_EQ(alerts.openSheets(), 1);
    alerts.answer(AlertThirdButtonReturn);
    // The third button, DoNotHaveAccount, opens the web app's login page in the workspace and
    // opens nothing else.
    EXPECT_EQ(workspace.openedUrls(), QList<QUrl>{webAppLoginPageURL()});
    EXPECT_TRUE(webAppLoginPageURL().toString().endsWith("/?#/login"));
}

TEST_F(AccountDialogsTest, AStoredSignInThatTheServiceRefusesShowsTheLoginSheet) {
    const auto account = verifiedUserWithDocument();
    signInBeforeStart(account);
    // The sign-in service no longer knows the account, as after it lost its data.
    ASSERT_TRUE(admin.deleteAccount(account.uid));
    startWindow();
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }, kServiceWaitMs));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("Login"));
    EXPECT_FALSE(vc->isActiveAccount());
    EXPECT_FALSE(vc->taskTextField->isEnabled());
    EXPECT_FALSE(vc->fbUser().has_value());
    // The refused sign-in is cleared from the auth client as well, not just from the window.
    EXPECT_FALSE(firebase->auth().currentUser().has_value());
}

// A stored sign-in whose sync login the server refuses (it no longer holds the account, as after
// its data was moved aside): the user is told once, with the account and the way out, and the
// lists say that the data could not be opened rather than show no clients.
TEST_F(AccountDialogsTest, ARefusedSyncLoginIsToldOnceAndTheListsSaySo) {
    // The document's realm id names an identity the sync server holds no account for.
    const auto account = verifiedUserWithDocument(QStringLiteral("an-identity-the-server-lost"));
    signInBeforeStart(account);
    StdoutCapture output;
    startWindow();
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }, kServiceWaitMs));
    // The message holds the account's email; the informative text gives the way out.
    EXPECT_EQ(alerts.openSheet().messageText(),
              appkit::localized("SyncDataNotOpened").arg(account.email));
    EXPECT_TRUE(alerts.openSheet().messageText().contains(account.email));
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized("SyncLoginRefusedInfo"));
    // Answering the one notice leaves the account active; only its data is missing.
    alerts.answer(AlertFirstButtonReturn);
    EXPECT_TRUE(vc->isActiveAccount());
    // The task list is cast to its TableView base so both lists run through the same checks.
    for (appkit::TableView* list :
         {vc->clientListTableView.data(),
          static_cast<appkit::TableView*>(vc->taskListTableView.data())}) {
        EXPECT_EQ(list->numberOfRows(), 0);
        const std::optional<QString> notice = syncNotice(list);
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->contains(account.email)) << notice->toStdString();
        EXPECT_TRUE(notice->contains(appkit::localized("SyncLoginRefusedInfo")));
    }

    // Each change of the document logs in again and fails again; the user is not told again.
    const auto failures = [&output] {
        // Counted by prefix, since the failure line carries more text after it.
        int n = 0;
        for (const QString& line : output.lines())
            n += line.startsWith(QLatin1String("failed to login to realm cloud")) ? 1 : 0;
        return n;
    };
    ASSERT_EQ(failures(), 1);
    ASSERT_TRUE(
        writeUserDocument(account, QStringLiteral("an-identity-the-server-lost"), "changed"));
    // A new write of the document brings a new login attempt, which fails the same way.
    ASSERT_TRUE(corvtest::waitUntil([&] { return failures() == 2; }, kServiceWaitMs));
    corvtest::spin(100);
    EXPECT_EQ(alerts.openSheets(), 0);
    // Still only the one sheet has been shown since the window started.
    EXPECT_EQ(alerts.shown().size(), 1u);
    EXPECT_TRUE(syncNotice(vc->clientListTableView).has_value());

    // The account sheet tells the way out next to its Logout, which ends the notice.
    vc->loginMenuItemSelected();
    ASSERT_EQ(alerts.openSheets(), 1);
    // The account sheet greets the user and adds the same way-out text.
    EXPECT_TRUE(alerts.openSheet().informativeText().startsWith("Hi! " + account.email));
    EXPECT_TRUE(
        alerts.openSheet().informativeText().contains(appkit::localized("SyncLoginRefusedInfo")));
    // The second button is Logout; once the user is gone, neither list shows the notice.
    alerts.answer(AlertSecondButtonReturn);
    ASSERT_TRUE(corvtest::waitUntil([this] { return !vc->fbUser().has_value(); }, kServiceWaitMs));
    EXPECT_FALSE(syncNotice(vc->clientListTableView).has_value());
    EXPECT_FALSE(syncNotice(vc->taskListTableView).has_value());
}

TEST_F(AccountDialogsTest, AStoredUnverifiedUserIsSignedOutWithoutTheLoginSheet) {
    // false: the account's email is not verified.
    const EmulatorAdmin::Account account = admin.createAccount(false);
    signInBeforeStart(account);
    startWindow();
    ASSERT_TRUE(
        corvtest::waitUntil([this] { return !firebase->auth().currentUser().has_value(); }));
    // Gives any sheet time to appear; none must.
    corvtest::spin(200);
    EXPECT_EQ(alerts.shown().size(), 0u);
    EXPECT_FALSE(vc->isActiveAccount());
    EXPECT_FALSE(vc->fbUser().has_value());
}

TEST_F(AccountDialogsTest, AWrongPasswordShowsTheFailureAndRetryOpensAFreshLoginSheet) {
    const EmulatorAdmin::Account account = admin.createAccount(true);
    // The login goes to the emulator with a password that does not match.
    signInThroughTheSheet(account, QStringLiteral("not the password"));

    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }, kServiceWaitMs));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("LoginFailed"));
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized("LoginFailedInfo"));
    // The second button on the failure sheet retries: it opens a new login sheet whose fields
    // start empty, not the old sheet refilled.
    alerts.answer(AlertSecondButtonReturn);
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("Login"));
    EXPECT_TRUE(loginField("email")->text().isEmpty());
    EXPECT_TRUE(loginField("password")->text().isEmpty());
    EXPECT_FALSE(vc->fbUser().has_value());
}

TEST_F(AccountDialogsTest, AnUnverifiedSignInGetsTheVerificationMailAndIsSignedOut) {
    const EmulatorAdmin::Account account = admin.createAccount(false);
    signInThroughTheSheet(account, account.password);

    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }, kServiceWaitMs));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("VerifyEmail"));
    // The emulator holds a verification code for the email, so the mail was requested.
    EXPECT_FALSE(admin.verificationCodeFor(account.email).isEmpty());
    ASSERT_TRUE(
        corvtest::waitUntil([this] { return !firebase->auth().currentUser().has_value(); }));
    EXPECT_FALSE(vc->fbUser().has_value());
    // Closes the VerifyEmail sheet so no sheet is left open.
    alerts.answer(AlertFirstButtonReturn);
}

TEST_F(AccountDialogsTest, AVerifiedSignInFollowsTheDocumentAndShowsTheSignedInSheet) {
    const auto account = verifiedUserWithDocument();
    StdoutCapture output;
    signInThroughTheSheet(account, account.password);

    ASSERT_TRUE(corvtest::waitUntil([this] { return vc->fbUser().has_value(); }, kServiceWaitMs));
    EXPECT_TRUE(vc->taskTextField->isEnabled());
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }, kServiceWaitMs));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("LoginSuccess"));
    // Both sync logins (registering, then the one the written "realm_id" brings) have loaded the
    // clients; the document is settled.
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return count(output.lines(), "success to update realm user id") == 2; },
        kServiceWaitMs));
    // One more listen interval plus a margin, so no change to the document is still on its way.
    corvtest::spin(int(firebase->firestore().listenInterval().count()) + 500);
    ASSERT_TRUE(SyncUser::current());

    // Done loads the clients: with the list those logins loaded gone, only Done can show the new
    // client.
    vc->realmClients.reset();
    // With the list reset and the token invalidated, no change notification can reload the list; 0
    // rows after the write proves it.
    vc->notificationToken.invalidate();
    vc->clientListTableView->reloadData();
    ASSERT_TRUE(createClient(QStringLiteral("Acme")).has_value());
    corvtest::spin(300);
    ASSERT_EQ(vc->clientListTableView->numberOfRows(), 0);
    // Done, the first button of the success sheet, loads the clients afresh and so shows the new
    // one.
    alerts.answer(AlertFirstButtonReturn);
    EXPECT_TRUE(
        corvtest::waitUntil([this] { return vc->clientListTableView->numberOfRows() == 1; }));
}

TEST_F(AccountDialogsTest, ADocumentWithoutRealmIdChangesNothing) {
    // nullopt: the document holds no realm id.
    const auto account = verifiedUserWithDocument(std::nullopt);
    StdoutCapture output;
    signInBeforeStart(account);
    startWindow();
    // The printed email shows the document was read.
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return output.lines().contains("email: " + account.email); }, kServiceWaitMs));
    // After a listen interval and a margin, there is still no sync login, yet the window keeps its
    // signed-in user and active account, with no logout.
    corvtest::spin(int(firebase->firestore().listenInterval().count()) + 500);
    EXPECT_EQ(SyncUser::current(), nullptr);
    EXPECT_TRUE(vc->fbUser().has_value());
    EXPECT_TRUE(vc->isActiveAccount());
    EXPECT_FALSE(output.lines().contains("success to logout"));
}

TEST_F(AccountDialogsTest, ADocumentDeletedWhileRunningSignsTheUserOut) {
    const auto account = verifiedUserWithDocument();
    StdoutCapture output;
    startSignedIn(account);
    // Both logins of the first start have written "realm_id"; the document is settled.
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return count(output.lines(), "success to update realm user id") == 2; },
        kServiceWaitMs));
    // Deleting the document while the window runs ends the Firebase sign-in, the sync user and the
    // client list.
    ASSERT_TRUE(admin.deleteDocument("users/" + account.uid));
    ASSERT_TRUE(corvtest::waitUntil([this] { return !vc->fbUser().has_value(); }, kServiceWaitMs));
    EXPECT_FALSE(firebase->auth().currentUser().has_value());
    EXPECT_EQ(SyncUser::current(), nullptr);
    EXPECT_EQ(vc->clientListTableView->numberOfRows(), 0);
}

TEST_F(AccountDialogsTest, LogoutFromTheAccountSheetClearsTheWindow) {
    const auto account = verifiedUserWithDocument();
    startSignedIn(account);
    // A client with one task that has a memo, so every field the logout must clear has something
    // in it.
    const auto client = createClient(QStringLiteral("Acme"));
    auto task = createTask(QStringLiteral("Draft"));
    ASSERT_TRUE(client && task && appendTaskToClient(client->id, *task));
    ASSERT_TRUE(updateTaskMemo(task->id, QStringLiteral("memo")));
    ASSERT_TRUE(
        corvtest::waitUntil([this] { return vc->clientListTableView->numberOfRows() == 1; }));
    vc->clientListTableView->selectRow(0);
    vc->taskListTableView->selectRow(0);
    // The task's title is shown, which proves the selection reached the detail fields.
    ASSERT_EQ(vc->taskTitleTextField->stringValue(), "Draft");

    vc->loginMenuItemSelected();
    ASSERT_EQ(alerts.openSheets(), 1);
    // With a user signed in, the menu item shows the account sheet instead of the login sheet.
    EXPECT_EQ(alerts.openSheet().messageText(), "Account info");
    EXPECT_EQ(alerts.openSheet().informativeText(), "Hi! " + account.email);
    // The second button is Logout.
    alerts.answer(AlertSecondButtonReturn);

    ASSERT_TRUE(corvtest::waitUntil([this] { return !vc->fbUser().has_value(); }, kServiceWaitMs));
    EXPECT_EQ(SyncUser::current(), nullptr);
    EXPECT_EQ(vc->clientListTableView->numberOfRows(), 0);
    EXPECT_EQ(vc->taskListTableView->numberOfRows(), 0);
    EXPECT_TRUE(vc->taskTitleTextField->stringValue().isEmpty());
    EXPECT_TRUE(vc->clientNameLabel->stringValue().isEmpty());
    EXPECT_TRUE(vc->noteTextView->toPlainText().isEmpty());
    EXPECT_FALSE(vc->noteTextView->isVisibleTo(vc.get()));
    // The folder title goes back to its prompt, not to empty.
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), appkit::localized("SelectWorkingFolder"));
    EXPECT_FALSE(vc->taskTextField->isEnabled());
    // No task stays selected.
    EXPECT_FALSE(vc->selectedTaskItem);
}

} // namespace
