#pragma once

#include <store/Configuration.h>

#include <QString>

#include <memory>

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

    SyncUser(QString identity, QString userName);

    // The server's id of the user (what the user document stores as "realm_id").
    const QString& identity() const { return identity_; }
    const QString& userName() const { return userName_; }

    // Forgets the user; current() is null afterwards. The local database file stays.
    void logOut();

    // The local database of `realmURL` for this user (its path; the caller adds the record
    // classes).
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
