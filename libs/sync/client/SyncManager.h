#pragma once

#include "SyncSession.h"

#include <store/Configuration.h>

#include <QString>

#include <map>
#include <memory>
#include <set>

namespace syncclient {

class SyncUser;

// The process's sync sessions, one per local database: a session starts the
// first time the user's configuration is asked for (as the program opens the
// database) and ends when the user logs out. Their restores are announced
// (RestoreNotices.h).
class SyncManager {
public:
    static SyncManager& shared();

    // The session keeping `local` in step with `realmURL` for `user`, started
    // on first use (from the event loop, after the caller opened the file), and
    // again when its file was found damaged and moved aside, to fill the new
    // file from the server. Sessions of other users end. Null when the user
    // has no stored tokens.
    SyncSession* sessionFor(const SyncUser& user, const QString& realmURL,
                            const store::Configuration& local);
    // The running session of a local database, or null.
    SyncSession* session(const QString& localPath) const;
    // Hands fresh tokens from a login to the user's running sessions, and
    // ends those that stopped because their local copy failed, so that the
    // next use of the database starts anew (a damaged file moved aside then
    // comes back from the server).
    void renewTokens(const QString& identity, const SyncUserTokens& tokens);
    void endSessions(const QString& identity);
    void endAll();

private:
    SyncManager();

    struct Running {
        QString identity;
        std::unique_ptr<SyncSession> session;
    };
    std::map<QString, Running> sessions_; // by local path
    std::set<QString> unsyncedPaths_;     // told once that they have no session
};

} // namespace syncclient
