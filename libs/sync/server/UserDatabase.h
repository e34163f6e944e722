#pragma once

#include "PushRequest.h"
#include "SqliteDatabase.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace syncserver {

struct PushResult {
    std::int64_t acked = 0;   // highest seq of the client now stored
    std::int64_t version = 0; // the database's version after the push
};

// Why a push was refused whole; nothing of it was written.
struct PushRefusal {
    std::string code;    // syncprotocol::error::sequenceGap or sequenceReused
    std::string message; // a sentence saying why
    // sequenceReused: the first seq whose content differs from what is stored under it; the
    // changesets of the push before it were stored already, with the same content.
    std::int64_t seq = 0;
    std::int64_t acked = 0; // the client's highest stored seq
};

struct StoredChangeset {
    std::int64_t version = 0;
    std::string client;
    std::int64_t seq = 0;
    std::string ops; // JSON array, as the merge rules let it through
    // The client id and seq it was first made under, when pushed under others.
    std::optional<std::pair<std::string, std::int64_t>> origin = std::nullopt;
};

struct ChangesPage {
    std::int64_t version = 0; // the database's current version
    bool more = false;        // further changesets wait beyond this page
    std::vector<StoredChangeset> changesets;
    // The changeset at the version asked after (its client and seq), so that a client can tell
    // this history from another one under the same version numbers; none for version 0.
    std::optional<std::pair<std::string, std::int64_t>> base;
};

// One user's synchronised database on the server: the ordered history of
// accepted changesets plus the materialised records that the merge rules
// consult. Safe to share between request threads.
//
// Merge rules, applied in server order:
//  - per field, the last writer wins;
//  - a deletion wins: a set on a missing record is dropped, and a deleted
//    primary key keeps a tombstone so that a create never brings it back;
//  - a create of a record the server holds writes nothing (every write held
//    on it came after its creation), unless it is a recovery's ("as_of");
//  - list_append moves the target to the end of the list, so appends from
//    two clients both survive and replays are harmless; list_remove of an
//    absent item is dropped, unless this history never listed it (it was
//    placed after the copy this server went back to): that removal is kept;
//  - a recovery's list_append or list_remove ("as_of" a version) is dropped
//    when a changeset after that version placed or removed the entry, but a
//    recovery's removal still takes out an entry another recovery put back;
//  - a change that a recovery sent again (a value naming it in "origins") is
//    as old as the first version naming it, and one that a recovery had seen
//    ("seen") as old as the version before that recovery: its sets and list
//    changes are taken "as_of" that version;
//  - a client's changeset whose seq it already pushed is skipped (a retried
//    push is applied once) when its content is what was stored under that
//    seq; other content under a stored seq (a client whose local copy went
//    back to an earlier state) is refused, so nothing is acknowledged that
//    was not stored; the first new seq must follow on the last one stored,
//    so a gap or a jump is refused;
//  - a changeset first made under another client id or seq (its "origin"), or
//    one whose id and seq another stored changeset names as its origin, is
//    skipped when it comes with the content stored there: the same change,
//    sent again after its client started anew, is applied once.
// The history keeps each changeset as the rules let it through, so clients
// replaying it reach the server's records exactly.
class UserDatabase {
public:
    explicit UserDatabase(const std::string& path);

    // Applies the changesets in one transaction; returns after the commit.
    // A seq that does not follow on the client's last stored one, or a stored
    // seq with other content, refuses the whole push and writes nothing.
    [[nodiscard]] std::variant<PushResult, PushRefusal> push(const PushRequest& request);

    // The changesets after `after`, waiting up to `wait` for one to arrive.
    ChangesPage changesAfter(std::int64_t after, std::chrono::milliseconds wait,
                             std::size_t maxChangesets = 2000, std::size_t maxBytes = 4 << 20);

    // Never waits for a running push.
    std::int64_t version() const { return version_.load(); }

    // Calls `wake` once, from the pushing thread, when the version passes
    // `after`; returns 0 without registering when it already has. The id
    // otherwise is for unwatch.
    using WatchId = std::uint64_t;
    WatchId watch(std::int64_t after, std::function<void()> wake);
    void unwatch(WatchId id);

    // {class: {pk: {field: value, ..., listProp: [target, ...]}}}
    nlohmann::json snapshot();

private:
    // Applies one instruction to the records as changeset `version`; returns whether it took
    // effect, and narrows `op` to the form stored: a create or set naming an "as_of" writes only
    // the fields nobody wrote after that version, and is stored without it, as a list
    // instruction is.
    // `change` is the changeset's "<client id>:<seq>" as first made.
    bool apply(nlohmann::json& op, std::int64_t version, const std::string& change);
    bool objectExists(const std::string& className, const std::string& pk);
    void mergeFields(const std::string& className, const std::string& pk,
                     const nlohmann::json& fields, bool create, std::int64_t version,
                     const nlohmann::json& origins, const nlohmann::json& replaces);
    // The fields of `fields` whose value on the server does not name `change` among the writes
    // it replaces.
    nlohmann::json notReplaced(const std::string& className, const std::string& pk,
                               const nlohmann::json& fields, const std::string& change);
    // The fields of `fields` that no changeset after `base` wrote, or whose later write is a
    // value sent again from one of the writes `replaces` names for the field ("<origin> ...").
    nlohmann::json unwrittenSince(const std::string& className, const std::string& pk,
                                  const nlohmann::json& fields, std::int64_t base,
                                  const nlohmann::json& replaces);

    // Whether the change first made as `origin` is stored already, with this content or another:
    // under its origin (when it now comes under another id) or sent under another id before.
    enum class OriginHeld { none, sameContent, otherContent };
    // The version the change first made as `origin` is as old as: the first whose values were
    // sent again naming it as the write they came from, or the one before the first recovery
    // that had seen it; none when neither is stored.
    std::optional<std::int64_t> versionNaming(const std::pair<std::string, std::int64_t>& origin);
    void noteNamedOrigins(const nlohmann::json& op, std::int64_t version);
    // A recovery stored as `version` reflects the changes up to each client's seq in `clients`.
    void noteSeen(const nlohmann::json& clients, std::int64_t version);
    OriginHeld originHeld(const std::pair<std::string, std::int64_t>& origin,
                          const std::string& digest, bool underAnotherId);

    void wakeWatchers();

    std::mutex mutex_;
    std::condition_variable changed_;
    SqliteDatabase db_;
    std::atomic<std::int64_t> version_{0};

    struct Watcher {
        std::int64_t after;
        std::function<void()> wake;
    };
    std::mutex watchMutex_;
    WatchId nextWatch_ = 1;
    std::map<WatchId, Watcher> watchers_;
};

} // namespace syncserver
