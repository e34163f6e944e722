#pragma once

#include <firebase/DocumentSnapshot.h>
#include <firebase/Error.h>
#include <firebase/ListenerRegistration.h>
#include <firebase/User.h>

#include <client/SyncError.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fb {
class Auth;
class Firestore;
} // namespace fb
namespace syncclient {
class SyncUser;
} // namespace syncclient

// The account of the program's one user: the signed-in user found when the window is shown, the
// user's document followed, the sync login with credentials taken from the sign-in account, the
// sync identity written back into the document, and signing out. It holds the session's state
// and tells the window what to do through its signals; it shows nothing itself.
//
// Every sign-in and every sign-out starts a new generation of the session. A completion (a
// document snapshot, a sync login) applies only to the generation that started it: one that
// arrives after a sign-out, or after another user signed in, is dropped, and a sync user it
// logged in is logged out again.
class VcFixture;

class AccountSession : public QObject {
    Q_OBJECT
public:
    explicit AccountSession(QObject* parent = nullptr);
    ~AccountSession() override;
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    // The signed-in user with a verified address; none while signed out.
    const std::optional<fb::User>& user() const { return fbUser_; }
    // True while such a user is signed in.
    bool isActiveAccount() const { return isActiveAccount_; }
    // The document client of the configured services; null until configureServices().
    fb::Firestore* firestore() const { return db_; }
    // Where the sync login goes ("https://" + the sync host); tests point it at their server.
    const QString& syncAuthServerURL() const { return syncAuthServerURL_; }
    void setSyncAuthServerURL(const QString& url) { syncAuthServerURL_ = url; }
    // Why the current sign-in has no synced data: its last sync login failed. None while the
    // login is under way or has succeeded, and while signed out.
    const std::optional<syncclient::SyncError>& syncLoginError() const { return syncLoginError_; }
    // The sync server refused the failed login (it does not accept the account), rather than
    // not being reached or failing itself.
    bool syncLoginRefused() const {
        return syncLoginError_ && syncLoginError_->httpStatus >= 400 &&
               syncLoginError_->httpStatus < 500;
    }

    // Configures the services from the bundled settings and takes their document client.
    void configureServices();
    // The sign-in client of the configured services, or null.
    fb::Auth* firebaseAuth() const;
    // The sign-in client reads the user an earlier launch left signed in once, before `then`.
    void ensureSignedInUserRestored(const std::function<void()>& then);

    void checkAuthState();
    // A verified sign-in from the login sheet: the user's session starts.
    void signIn(const fb::User& user);
    void listenUserDocument();
    void handleUserDocument(const std::optional<fb::DocumentSnapshot>& snapshot,
                            const std::optional<fb::Error>& error, const fb::User& user);
    void loginRealm(const QString& username, const QString& password, bool registerUser);
    // The completion of a sync login of the current sign-in.
    void handleRealmLoginResult(const std::shared_ptr<syncclient::SyncUser>& user,
                                const std::optional<syncclient::SyncError>& error);
    void saveRealmId(const QString& value);
    void signOut();
    void changeAccountStatus();

signals:
    // Nobody is signed in (also after a stored sign-in that the service refused): the window
    // asks for a login.
    void loginRequested();
    // After every change of isActiveAccount().
    void accountStatusChanged(bool active);
    // A user's session started (the window's selection starts fresh).
    void signedIn();
    // The sync login of the current sign-in succeeded: the window loads the client list.
    void clientsLoadRequested();
    // The sync login of the current sign-in failed, the first time since the sign-in or since
    // its last successful login (syncLoginError() says why): the user's data cannot be shown.
    void syncLoginFailed();
    // Sign-out is confirmed and the sync user is still logged in: the window writes what it
    // still holds (a memo within its typing pause).
    void aboutToSignOut();
    // The user is signed out and the sync user logged out: the window drops what it shows.
    void signedOut();

private:
    // The window's tests sign in without the services.
    friend class ::VcFixture;

    void startSession(const fb::User& user);
    void finishSignOut();
    void dropStaleLogin(const std::shared_ptr<syncclient::SyncUser>& user);

    std::optional<fb::User> fbUser_;
    bool isActiveAccount_ = false;
    fb::Firestore* db_ = nullptr;
    QString syncAuthServerURL_;
    // Counts sign-ins and sign-outs; completions carry the value they started under.
    quint64 generation_ = 0;
    // The sync user the current sign-in logged in, if any.
    std::weak_ptr<syncclient::SyncUser> syncUser_;
    std::optional<syncclient::SyncError> syncLoginError_;
    // The one user-document listener (a new one replaces it; sign-out ends it).
    fb::ListenerRegistration userDocumentListener_;
    bool signedInUserRestored_ = false;
    // The sign-out under way follows a refused sign-in: the window asks for a login after it.
    bool loginAfterSignOut_ = false;
};
