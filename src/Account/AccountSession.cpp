#include "Account/AccountSession.h"

#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"

#include <client/SyncCredentials.h>
#include <client/SyncUser.h>
#include <firebase/App.h>
#include <firebase/Auth.h>
#include <firebase/CollectionReference.h>
#include <firebase/Firestore.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <utility>

namespace {

// The sync login gives up after this long.
constexpr int kSyncLoginTimeoutMs = 30 * 1000;

const QString kUsersCollection = QStringLiteral("users");
const QString kRealmIdField = QStringLiteral("realm_id");
const QString kEmailField = QStringLiteral("email");

// The service no longer accepts the sign-in this program holds: the user must sign in again.
bool isRefusedSignIn(const fb::Error& error) {
    return error.code() == fb::Error::Code::UserTokenExpired ||
           error.code() == fb::Error::Code::UserDisabled;
}

QString describe(const QVariantMap& data) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact));
}

} // namespace

AccountSession::AccountSession(QObject* parent)
    : QObject(parent), syncAuthServerURL_(authServerURL()) {}

AccountSession::~AccountSession() {
    userDocumentListener_.remove();
}

void AccountSession::configureServices() {
    fb::App* firebase = fb::App::configure();
    db_ = firebase ? &firebase->firestore() : nullptr;
}

fb::Auth* AccountSession::firebaseAuth() const {
    fb::App* firebase = fb::App::defaultApp();
    return firebase ? &firebase->auth() : nullptr;
}

void AccountSession::ensureSignedInUserRestored(const std::function<void()>& then) {
    fb::Auth* auth = firebaseAuth();
    if (signedInUserRestored_ || !auth) {
        then();
        return;
    }
    auth->restoreUser([self = QPointer<AccountSession>(this), then](std::optional<fb::User>) {
        if (!self)
            return;
        self->signedInUserRestored_ = true;
        then();
    });
}

void AccountSession::checkAuthState() {
    fb::Auth* auth = firebaseAuth();
    const std::optional<fb::User> user = auth ? auth->currentUser() : std::nullopt;
    if (user && user->isEmailVerified()) {
        startSession(*user);
    } else if (user) {
        signOut();
    } else {
        emit loginRequested();
        isActiveAccount_ = false;
        changeAccountStatus();
    }
}

void AccountSession::signIn(const fb::User& user) {
    startSession(user);
}

void AccountSession::startSession(const fb::User& user) {
    // The same user found again (the window shown once more) goes on in the same session.
    const bool newSession = !fbUser_ || fbUser_->uid() != user.uid();
    if (newSession) {
        ++generation_;
        syncUser_.reset();
        syncLoginError_.reset();
    }
    fbUser_ = user;
    isActiveAccount_ = true;
    if (newSession)
        emit signedIn();
    changeAccountStatus();
}

void AccountSession::listenUserDocument() {
    if (!fbUser_)
        return;
    logLine(QStringLiteral("you are still login"));
    logLine(QStringLiteral("uid: ") + fbUser_->uid());
    if (!db_)
        return;
    // One listener at a time: each one would log in and load the lists again on every snapshot.
    userDocumentListener_.remove();
    const fb::User user = *fbUser_;
    const quint64 generation = generation_;
    userDocumentListener_ =
        db_->collection(kUsersCollection)
            .document(user.uid())
            .addSnapshotListener([self = QPointer<AccountSession>(this), user,
                                  generation](std::optional<fb::DocumentSnapshot> snapshot,
                                              std::optional<fb::Error> error) {
                if (self && self->generation_ == generation)
                    self->handleUserDocument(snapshot, error, user);
            });
}

void AccountSession::handleUserDocument(const std::optional<fb::DocumentSnapshot>& snapshot,
                                        const std::optional<fb::Error>& error,
                                        const fb::User& user) {
    if (error)
        logLine(error->description());
    if (!snapshot || !snapshot->data()) {
        logLine(QStringLiteral("there is no data"));
        // A stored sign-in that the service refuses leaves nobody signed in: as at a start
        // without a user, the login sheet follows the sign-out.
        loginAfterSignOut_ = error && isRefusedSignIn(*error);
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

void AccountSession::loginRealm(const QString& username, const QString& password,
                                bool registerUser) {
    const syncclient::SyncCredentials credentials =
        syncclient::SyncCredentials::usernamePassword(username, password, registerUser);
    const quint64 generation = generation_;
    syncclient::SyncUser::logIn(
        credentials, syncAuthServerURL_,
        [self = QPointer<AccountSession>(this),
         generation](std::shared_ptr<syncclient::SyncUser> user,
                     std::optional<syncclient::SyncError> error) {
            if (!self) {
                return;
            }
            if (self->generation_ != generation) {
                self->dropStaleLogin(user);
                return;
            }
            self->handleRealmLoginResult(user, error);
        },
        kSyncLoginTimeoutMs);
}

// The sync login made its user the current one; a sign-in that has ended must not leave it so.
void AccountSession::dropStaleLogin(const std::shared_ptr<syncclient::SyncUser>& user) {
    if (!user || syncclient::SyncUser::current() != user)
        return;
    user->logOut();
    // The current sign-in's own sync user, if its login completed first, is current again.
    if (const std::shared_ptr<syncclient::SyncUser> own = syncUser_.lock())
        syncUser_ = syncclient::SyncUser::setCurrent(own->identity(), own->userName());
}

void AccountSession::handleRealmLoginResult(const std::shared_ptr<syncclient::SyncUser>& user,
                                            const std::optional<syncclient::SyncError>& error) {
    if (user) {
        syncUser_ = user;
        syncLoginError_.reset();
        logLine(QStringLiteral("success to login to realm cloud"));
        logLine(QStringLiteral("realm-id: ") + user->identity());
        saveRealmId(user->identity());
        emit clientsLoadRequested();
    } else if (error) {
        // Nothing is loaded and nothing is written; the sign-in stands. Every later snapshot of
        // the document tries again, but the user hears of the failure only once. A sync user
        // this sign-in logged in before keeps its data open.
        logLine(QStringLiteral("failed to login to realm cloud: ") + error->description);
        if (!syncUser_.expired())
            return;
        const bool alreadyFailed = syncLoginError_.has_value();
        syncLoginError_ = error;
        if (!alreadyFailed)
            emit syncLoginFailed();
    }
}

void AccountSession::saveRealmId(const QString& value) {
    if (!fbUser_ || !db_)
        return;
    db_->collection(kUsersCollection)
        .document(fbUser_->uid())
        // An update, not a merged set: a document deleted meanwhile must stay deleted (the
        // next snapshot then signs the user out), since the program never creates it.
        .updateData({{kRealmIdField, value}}, [](std::optional<fb::Error> error) {
            if (error)
                logLine(error->description());
            else
                logLine(QStringLiteral("success to update realm user id"));
        });
}

void AccountSession::signOut() {
    fb::Auth* auth = firebaseAuth();
    if (!auth) {
        finishSignOut();
        return;
    }
    auth->signOut([self = QPointer<AccountSession>(this)](std::optional<fb::Error> error) {
        if (error) {
            logLine(QStringLiteral("Error signing out: %1").arg(error->description()));
            if (self)
                self->loginAfterSignOut_ = false;
            return;
        }
        if (self)
            self->finishSignOut();
    });
}

void AccountSession::finishSignOut() {
    // What the window still holds for the user's database goes there first.
    emit aboutToSignOut();
    ++generation_;
    syncUser_.reset();
    syncLoginError_.reset();
    userDocumentListener_.remove();
    fbUser_.reset();
    isActiveAccount_ = false;
    changeAccountStatus();
    if (std::shared_ptr<syncclient::SyncUser> syncUser = syncclient::SyncUser::current())
        syncUser->logOut();
    emit signedOut();
    logLine(QStringLiteral("success to logout"));
    if (std::exchange(loginAfterSignOut_, false))
        emit loginRequested();
}

void AccountSession::changeAccountStatus() {
    logLine(QStringLiteral("change account status"));
    emit accountStatusChanged(isActiveAccount_);
}
