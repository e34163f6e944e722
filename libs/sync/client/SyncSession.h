#pragma once

#include "SeenChangesets.h"
#include "ServerState.h"
#include "SyncError.h"
#include "SyncHttpClient.h"
#include "SyncUserTokens.h"

#include <store/Changeset.h>
#include <store/Configuration.h>
#include <store/NotificationToken.h>
#include <store/Realm.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace syncclient {

struct SyncSessionConfig {
    QUrl serverUrl;             // "https://" + host
    QString realmPath;          // "/~/ZiZov"
    store::Configuration local; // the local copy
    QString tokenFile;          // where refreshed tokens are kept; empty: nowhere
};

// Keeps one local database and the user's database on the server in step.
// Local commits are recorded by the store in its history, which is the
// durable upload queue: a changeset leaves it only after the server
// acknowledged it, so a crash or restart on either side loses nothing.
// Server changes are pulled (a long poll keeps them live) and applied through
// the store in one transaction per answer, so live results notify as for
// local writes. After a failure the session retries with growing pauses, and
// refreshes an expired access token on its own.
//
// When the histories disagree (the local copy went back to an earlier state,
// so the server holds other content under its sequence numbers, or the
// server went back to an earlier copy: it is behind this client, or its
// change at the version this copy reached is not the one this copy applied),
// the session starts anew under a new client id: it reads the server's whole
// history, drops the local changes the server stored already, keeps the
// others, and adds what tells the local records from the server's where the
// server's writes are ones this copy had applied (records and list entries
// it lacks, removals and deletions it made since), then downloads from
// version 0.
//
// A local copy made anew after a damaged one was moved aside is being
// restored until the first download reaches the server's version; then the
// changes recovered from the damaged file are applied and uploaded, except
// those the server's history holds already and instructions the store
// refuses. The restore's beginning and end are announced (setRestoreHandler).
// Main thread only.
class SyncSession : public QObject {
public:
    SyncSession(SyncSessionConfig config, SyncUserTokens tokens, QObject* parent = nullptr);
    ~SyncSession() override;

    // Opens the local copy and starts talking to the server; false (and
    // lastError) when the local copy cannot be opened or its sync state
    // cannot be read.
    bool start();
    // Whether the session ended for good because its local copy failed (it
    // could not be read or written, or was found damaged and moved aside); a
    // new session for the same file starts from what the file then holds.
    bool isStopped() const { return stopped_ || (realm_ && realm_->wasMovedAside()); }
    // Stops all traffic (as when the machine is offline) until resume().
    void suspend();
    void resume();
    bool isSuspended() const { return suspended_; }
    // New tokens from a fresh login; revives a session whose tokens the
    // server no longer accepted.
    void setTokens(const SyncUserTokens& tokens);

    // The server version that the local copy has reached.
    qint64 downloadedVersion() const { return serverVersion_; }
    // Whether every local commit is acknowledged by the server.
    bool isUploadComplete() const;
    // The highest local changeset sequence number the server acknowledged.
    qint64 acknowledgedSeq() const { return ackedSeq_; }
    // Whether the local copy replaced a damaged one and the server's data is not back yet.
    bool isRestoring() const { return restoring_; }
    // Called as a restore begins (when the session starts on a copy being restored) and ends;
    // at the end, `notRecovered` says why each recovered change that could not be applied was
    // left out.
    using RestoreHandler =
        std::function<void(bool restoring, const std::vector<QString>& notRecovered)>;
    void setRestoreHandler(RestoreHandler handler);
    // Whether the session stopped because its file was found damaged and moved aside.
    bool localCopyMovedAside() const { return movedAside_ || (realm_ && realm_->wasMovedAside()); }
    // How often the session started anew because the histories disagreed.
    int rebaseCount() const { return rebases_; }
    std::optional<SyncError> lastError() const { return lastError_; }
    const QString& localPath() const { return config_.local.path; }

private:
    enum class Direction { push, pull };

    // Moves local changesets committed since the last look into the queue;
    // false when the store could not be read (the session is then stopped).
    bool readNewLocalChangesets();
    // Ends the session after a failure of the local copy, saying so once.
    void stop(const QString& why);
    // A store call failed with `error`: stops the session when the file was moved aside.
    bool stopIfMovedAside(const QString& what, const QString& error);
    void push();
    void pull();
    // Applies a pull's answer to a pull after version `after`.
    bool integrate(const nlohmann::json& answer, qint64 after);
    // Whether the answer shows another change at the version this copy reached than the one it
    // applied there: the server's history was replaced.
    bool historyReplaced(const nlohmann::json& answer) const;
    void acknowledge(qint64 seq);
    // The histories disagree: starts anew from the server's state. The pending changesets up to
    // `storedUpTo` are stored on the server already; the server's history up to `seenUpTo`
    // (default: the version reached) is the one this copy saw.
    void rebase(const QString& why, qint64 storedUpTo,
                std::optional<qint64> seenUpTo = std::nullopt);
    void fetchServerHistory();
    void finishRebase(qint64 serverVersion);
    // Whether an own changeset that the server sent back is one this copy sent (not other
    // content under a number this copy gave out again after going back to an earlier state).
    bool isOwnEcho(qint64 seq, const nlohmann::json& ops);
    // The seqs this client id gave, each with a digest of what it stood for, as kept beside the
    // database file (none when the file holds none of this id).
    QString numbersGivenPath() const;
    std::map<qint64, QByteArray> readNumbersGiven() const;
    static QByteArray digestOf(const store::Changeset& changeset);
    // Keeps a changeset's seq and digest when it is beyond the highest kept.
    void noteNumbersGiven(const store::Changeset& changeset);
    // A new id gives its own numbers.
    void forgetNumbersGiven();
    // Whether this copy's change `seq` was made under a number the state it went back from had
    // given to another change.
    bool isReused(qint64 seq) const;
    // The last seq this local copy made, when a changeset of another client (`ops`, first made
    // as `first`) names a later one of this client as the write it came from, or as one that a
    // recovery had seen (`seenBefore`): a state the copy went back from made that one.
    std::optional<qint64>
    lastSeqBelowNamed(const nlohmann::json& ops,
                      const std::optional<std::pair<std::string, qint64>>& first,
                      const nlohmann::json* seenBefore);
    // The pending changeset first made as `first` (client id, seq) when `ops` is the server's
    // form of it: sent under another id by an earlier run from the same local state.
    std::optional<qint64> pendingSentAs(const std::pair<std::string, qint64>& first,
                                        const nlohmann::json& ops) const;
    // The highest seq this local copy ever gave a changeset; -1 when it cannot be read.
    qint64 lastLocalSeq();
    // The first download after a damaged copy was replaced has ended. Recovered changesets
    // that the server's history holds already are left out, and so are instructions the store
    // refuses (said once); the restore ends either way unless the write fails.
    void finishRestore();
    void announceRestore(const std::vector<QString>& notRecovered);
    void handleFailure(Direction direction, const SyncError& error);
    void refreshToken(Direction retry);
    void retryLater(Direction direction, int failures);
    void report(const SyncError& error);

    SyncSessionConfig config_;
    SyncUserTokens tokens_;
    SyncHttpClient http_;
    std::optional<store::Realm> realm_;
    store::NotificationToken localCommits_;
    // Local changesets read from the store and not yet acknowledged, oldest
    // first; the store keeps them too until they are acknowledged.
    std::deque<store::Changeset> unacknowledged_;
    qint64 readUpTo_ = 0;
    QString clientId_;
    qint64 serverVersion_ = 0;
    // What of the server's history the local records reflect (stored with them).
    SeenChangesets seen_;
    qint64 ackedSeq_ = 0;
    // Own changesets up to this seq are applied again when the server sends
    // them back: something was applied locally after them, and replaying
    // them restores the server's order.
    qint64 replayOwnUpTo_ = 0;
    // Pending changesets up to this seq had their echo applied before this run: they hide no
    // write that comes.
    qint64 echoedUpTo_ = 0;
    // The highest seq this client id gave, as kept beside the database file (0: none kept).
    qint64 numbersGiven_ = 0;
    // Numbers the state this copy went back from gave to other changes: those in the set, and
    // those above the first number up to the second (found when this run started).
    std::set<qint64> reusedSeqs_;
    qint64 reusedAfter_ = 0;
    qint64 reusedUpTo_ = 0;
    // Pending changes ("<client id>:<seq>" as first made) whose values a pulled changeset sent
    // again, with the first version that did (stored with the records).
    std::map<std::string, qint64> sentAgainAt_;
    bool suspended_ = true;
    bool stopped_ = false;
    // Pulled pages that could not be applied in a row: retried with growing
    // pauses and reported once per run of failures.
    int applyFailures_ = 0;
    // Set once the oldest pending changeset was found too large to upload.
    qint64 reportedOversizeSeq_ = 0;
    bool movedAside_ = false;
    bool restoring_ = false;
    RestoreHandler restoreHandler_;
    // Starting anew: the server's history is being read (from rebaseAfter_ on).
    bool rebasing_ = false;
    qint64 rebaseStoredUpTo_ = 0;
    qint64 rebaseSeenUpTo_ = 0;
    qint64 rebaseAfter_ = 0;
    ServerState rebaseState_;
    int rebases_ = 0;
    bool pushing_ = false;
    bool pulling_ = false;
    bool refreshing_ = false;
    bool loginNeeded_ = false;
    std::vector<Direction> afterRefresh_;
    int pushFailures_ = 0;
    int pullFailures_ = 0;
    QTimer pushRetry_;
    QTimer pullRetry_;
    std::optional<SyncError> lastError_;
};

} // namespace syncclient
