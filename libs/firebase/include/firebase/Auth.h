#pragma once

#include <firebase/CredentialStore.h>
#include <firebase/Error.h>
#include <firebase/Settings.h>
#include <firebase/User.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fb {

class HttpClient;

// Client of the sign-in service: e-mail and password sign-in, the current
// user, the verification e-mail and sign-out. The signed-in user persists
// across launches through a CredentialStore. Every completion runs later on
// the thread of this object (the main thread), never inside the call that
// asked for it, and only while this object exists.
class Auth : public QObject {
    Q_OBJECT
public:
    using UserCallback = std::function<void(std::optional<User>, std::optional<Error>)>;
    using DoneCallback = std::function<void(std::optional<Error>)>;
    using TokenCallback = std::function<void(std::optional<QString>, std::optional<Error>)>;

    // Keeps the signed-in user at CredentialStore::defaultLocation(settings.projectId).
    explicit Auth(Settings settings, QObject* parent = nullptr);
    Auth(Settings settings, CredentialStore::Location credentials, QObject* parent = nullptr);
    ~Auth() override;

    // Reads the user that an earlier launch left signed in, without asking
    // the service; `done` runs once currentUser() shows it (nullopt when
    // nobody was signed in or the stored sign-in is unreadable).
    void restoreUser(std::function<void(std::optional<User>)> done);

    // The signed-in user as last read, verified or not; nullopt when signed out.
    std::optional<User> currentUser() const;

    // Signs in; on success the user becomes currentUser() and is stored.
    void signIn(const QString& email, const QString& password, UserCallback done);
    // Reads the current user again from the service (its verified flag above all).
    void reload(DoneCallback done);
    // Asks the service to send the current user the address verification e-mail.
    void sendEmailVerification(DoneCallback done);
    // Forgets the current user here and in the store; on failure nothing changes.
    void signOut(DoneCallback done);

    // An id token of the current user for requests to other services,
    // refreshed when it expires within five minutes.
    void idToken(TokenCallback done);

private:
    struct Session {
        User user;
        QString refreshToken;
        QString idToken;
        QDateTime idTokenExpiry;
    };

    void refreshIdToken();
    void finishTokenRequests(std::optional<QString> token, const std::optional<Error>& error);
    // Reads the account that `idToken` belongs to.
    void fetchAccount(const QString& idToken, UserCallback done);
    void storeSession(std::function<void()> then);

    Settings settings_;
    std::unique_ptr<HttpClient> http_;
    CredentialStore* store_;
    std::optional<Session> session_;
    // Callers waiting for the id token refresh in progress.
    std::vector<TokenCallback> tokenWaiters_;
    // Bumped at each sign-in and sign-out so that late answers about an
    // earlier session are dropped.
    quint64 sessionGeneration_ = 0;
};

} // namespace fb
