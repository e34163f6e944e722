#pragma once

#include "SyncSession.h"

#include <store/Configuration.h>

#include <QString>

#include <functional>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace syncclient {

class SyncUser;

// The process's sync sessions, one per local database: a session starts the
// first time the user's configuration is asked for (as the program opens the
// database) and ends when the user logs out.
class SyncManager {
public:
    static SyncManager& shared();

    // A session's restore of a local copy found damaged began or ended (SyncSession::
    // setRestoreHandler).
    struct RestoreNotice {
        QString localPath;
        bool restoring = false;
        std::vector<QString> notRecovered;
    };
    using RestoreObserver = std::function<void(const RestoreNotice&)>;
    // Ends its observation when destroyed or reassigned.
    class RestoreObservation {
    public:
        RestoreObservation() = default;
        explicit RestoreObservation(quint64 id) : id_(id) {}
        RestoreObservation(RestoreObservation&& other) noexcept
            : id_(std::exchange(other.id_, 0)) {}
        RestoreObservation& operator=(RestoreObservation&& other) noexcept;
        ~RestoreObservation();
        bool isValid() const { return id_ != 0; }

    private:
        quint64 id_ = 0;
    };
    // `observer` hears of every session's restores (on the main thread) while the answer lives.
    [[nodiscard]] RestoreObservation observeRestores(RestoreObserver observer);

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
    void announceRestore(const RestoreNotice& notice);

    std::map<QString, Running> sessions_; // by local path
    std::map<quint64, RestoreObserver> restoreObservers_;
    quint64 nextObserverId_ = 1;
    std::set<QString> unsyncedPaths_; // told once that they have no session
};

} // namespace syncclient
