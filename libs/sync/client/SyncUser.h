#pragma once

#include "client/SyncCredentials.h"
#include "client/SyncError.h"

#include <store/Configuration.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Not "sync": that name is taken by sync(2) from <unistd.h>, which Qt includes.
namespace syncclient {

// The logged-in sync user. It persists across restarts in a small file under the data folder
// until logOut(). One local database file per user identity.
class SyncUser {
public:
    // The logged-in user, or null.
    static std::shared_ptr<SyncUser> current();
    // Makes `identity` the logged-in user and persists it (the login calls this after the server
    // accepted the credentials; tests call it directly).
    static std::shared_ptr<SyncUser> setCurrent(const QString& identity, const QString& userName);

    using LoginCompletion =
        std::function<void(std::shared_ptr<SyncUser> user, std::optional<SyncError> error)>;
    // Logs in at `authServerURL` ("https://" + host), registering first when the credentials
    // say so. `completion` runs once, on the main thread's event loop, with the now current user
    // or an error; the network work never blocks the caller.
    static void logIn(const SyncCredentials& credentials, const QString& authServerURL,
                      LoginCompletion completion, int timeoutMs = 30000);

    SyncUser(QString identity, QString userName);

    // The server's id of the user (what the user document stores as "realm_id").
    const QString& identity() const { return identity_; }
    const QString& userName() const { return userName_; }

    // Forgets the user and ends its sync sessions; current() is null afterwards. The local
    // database file stays, with any changes the server has not received yet.
    void logOut();

    // The local database of `realmURL` for this user (its path; the caller adds the record
    // classes). Asking for it starts the sync session that keeps that file in step with the
    // server.
    store::Configuration configuration(const QString& realmURL) const;

    // The folder that holds the sync client's files.
    static QString syncDirectory();

private:
    QString identity_;
    QString userName_;
    // The last configuration made: every data access asks for the same one.
    mutable QString configuredURL_;
    mutable QString configuredPath_;
};

} // namespace syncclient
