// The account session of the main window: the signed-in user found when the window is shown,
// the user's document followed, the sync login with credentials taken from the sign-in account,
// the sync identity written back into the document, and signing out.
#include "Realm/RealmModels.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/ConsoleLog.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTextField.h"
#include "Views/TextField.h"

#include <appkit/TableView.h>
#include <client/SyncCredentials.h>
#include <client/SyncUser.h>
#include <firebase/App.h>
#include <firebase/Auth.h>
#include <firebase/CollectionReference.h>
#include <firebase/Firestore.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The sync login gives up after this long.
constexpr int kSyncLoginTimeoutMs = 30 * 1000;

const QString kUsersCollection = QStringLiteral("users");
const QString kRealmIdField = QStringLiteral("realm_id");
const QString kEmailField = QStringLiteral("email");

QString describe(const QVariantMap& data) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact));
}

} // namespace

fb::Auth* MainTaskManagementVC::firebaseAuth() const {
    fb::App* firebase = fb::App::defaultApp();
    return firebase ? &firebase->auth() : nullptr;
}

// The sign-in client reads the user an earlier launch left signed in once, before the first
// check.
void MainTaskManagementVC::ensureSignedInUserRestored(const std::function<void()>& then) {
    fb::Auth* auth = firebaseAuth();
    if (signedInUserRestored_ || !auth) {
        then();
        return;
    }
    auth->restoreUser([self = QPointer<MainTaskManagementVC>(this), then](std::optional<fb::User>) {
        if (!self)
            return;
        self->signedInUserRestored_ = true;
        then();
    });
}

void MainTaskManagementVC::checkAuthState() {
    fb::Auth* auth = firebaseAuth();
    const std::optional<fb::User> user = auth ? auth->currentUser() : std::nullopt;
    if (user && user->isEmailVerified()) {
        fbUser = user;
        isActiveAccount = true;
        changeAccountStatus();
    } else if (user) {
        signOut();
    } else {
        showLoginDialog();
        isActiveAccount = false;
        changeAccountStatus();
    }
}

void MainTaskManagementVC::listenUserDocument() {
    if (!fbUser)
        return;
    logLine(QStringLiteral("you are still login"));
    logLine(QStringLiteral("uid: ") + fbUser->uid());
    if (!db)
        return;
    // One listener at a time: each one would log in and load the lists again on every snapshot.
    userDocumentListener_.remove();
    const fb::User user = *fbUser;
    userDocumentListener_ =
        db->collection(kUsersCollection)
            .document(user.uid())
            .addSnapshotListener([self = QPointer<MainTaskManagementVC>(this),
                                  user](std::optional<fb::DocumentSnapshot> snapshot,
                                        std::optional<fb::Error> error) {
                if (self)
                    self->handleUserDocument(snapshot, error, user);
            });
}

void MainTaskManagementVC::handleUserDocument(const std::optional<fb::DocumentSnapshot>& snapshot,
                                              const std::optional<fb::Error>& error,
                                              const fb::User& user) {
    if (error)
        logLine(error->description());
    if (!snapshot || !snapshot->data()) {
        logLine(QStringLiteral("there is no data"));
        signOut();
        return;
    }
    const QVariantMap data = *snapshot->data();
    logLine(describe(data));
    const QVariant email = data.value(kEmailField);
    if (email.typeId() == QMetaType::QString)
        logLine(QStringLiteral("email: ") + email.toString());
    const QVariant realmId = data.value(kRealmIdField);
    if (realmId.typeId() != QMetaType::QString)
        return;
    const bool registerUser = realmId.toString().isEmpty();
    logLine(registerUser
                ? QStringLiteral("this is the initial login for realm, so we make new account")
                : QStringLiteral("this is the second login for realm, so we just login"));
    loginRealm(user.email(), user.uid(), registerUser);
}

void MainTaskManagementVC::loginRealm(const QString& username, const QString& password,
                                      bool registerUser) {
    const syncclient::SyncCredentials credentials =
        syncclient::SyncCredentials::usernamePassword(username, password, registerUser);
    syncclient::SyncUser::logIn(
        credentials, syncAuthServerURL,
        [self = QPointer<MainTaskManagementVC>(this)](std::shared_ptr<syncclient::SyncUser> user,
                                                      std::optional<syncclient::SyncError> error) {
            if (self)
                self->handleRealmLoginResult(user, error);
        },
        kSyncLoginTimeoutMs);
}

void MainTaskManagementVC::handleRealmLoginResult(
    const std::shared_ptr<syncclient::SyncUser>& user,
    const std::optional<syncclient::SyncError>& error) {
    if (user) {
        logLine(QStringLiteral("success to login to realm cloud"));
        logLine(QStringLiteral("realm-id: ") + user->identity());
        saveRealmId(user->identity());
        loadClients();
    } else if (error) {
        // Nothing is loaded and nothing is written; the sign-in stands.
        logLine(QStringLiteral("failed to login to realm cloud: ") + error->description);
    }
}

void MainTaskManagementVC::saveRealmId(const QString& value) {
    if (!fbUser || !db)
        return;
    db->collection(kUsersCollection)
        .document(fbUser->uid())
        // An update, not a merged set: a document deleted meanwhile must stay deleted (the
        // next snapshot then signs the user out), since the program never creates it.
        .updateData({{kRealmIdField, value}}, [](std::optional<fb::Error> error) {
            if (error)
                logLine(error->description());
            else
                logLine(QStringLiteral("success to update realm user id"));
        });
}

void MainTaskManagementVC::signOut() {
    fb::Auth* auth = firebaseAuth();
    if (!auth) {
        finishSignOut();
        return;
    }
    auth->signOut([self = QPointer<MainTaskManagementVC>(this)](std::optional<fb::Error> error) {
        if (error) {
            logLine(QStringLiteral("Error signing out: %1").arg(error->description()));
            return;
        }
        if (self)
            self->finishSignOut();
    });
}

void MainTaskManagementVC::finishSignOut() {
    // A memo still waiting for its pause is written while the user's database is open.
    flushPendingMemo();
    userDocumentListener_.remove();
    fbUser.reset();
    isActiveAccount = false;
    changeAccountStatus();
    selectedTaskItem.reset();
    if (std::shared_ptr<syncclient::SyncUser> syncUser = syncclient::SyncUser::current())
        syncUser->logOut();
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
    logLine(QStringLiteral("success to logout"));
}

void MainTaskManagementVC::changeAccountStatus() {
    logLine(QStringLiteral("change account status"));
    taskTextField->setEnabled(isActiveAccount);
}
