#pragma once

#include "store/Configuration.h"
#include "store/NotificationToken.h"
#include "store/ObjectSchema.h"
#include "store/Result.h"
#include "store/Results.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace store {

struct Changeset;

enum class UpdatePolicy {
    error,   // adding a record whose primary key exists already is refused
    modified // upsert: an existing record gets the fields that differ
};

// A handle on one database file; cheap to copy. All handles on a file in this process share one
// connection (unless Configuration::ownConnection), which stays open for the process's life
// (or until the file is found damaged).
// Used on the Qt main thread only.
//
// Errors: every call that can fail answers a Result (store/Result.h) that carries the reason,
// never throws, and also leaves the reason in lastError(); a query's reads report failure through
// its isValid() and error(). A missing record is a value (an empty optional), not a failure.
//
// A damaged file is moved aside to "<path>.corrupt-<timestamp>" (with its -wal and -shm) with one
// diagnostic line on stderr, whether the damage shows when the file is opened (a quick structural
// check) or on any later read or write; every handle on it then fails, and the next open starts a
// new file. That new file notes in its sync metadata that it replaces a damaged one, for the sync
// client to fill it from the server (the keys of store/SyncMeta.h). Only files that this store
// moved aside are read (their names are listed in "<path>.moved-aside" as they move), each once
// (the names read are listed in "<path>.salvaged"); others are left as they are.
class Realm {
public:
    // Opens (creating when missing) the file. A file that is not a database of this store (not
    // SQLite, a foreign schema, a newer format) or that is damaged is moved aside as above and
    // the open fails.
    static Result<Realm> open(const Configuration& config);

    QString path() const;

    template <class T> Results<T> objects() const {
        return Results<T>(detail::ResultsBase::allObjects(core_, T::schema()));
    }

    // Runs `body` in one write transaction and commits it. Nothing is committed when the body
    // throws (the exception goes on), returns false (a body may return bool or Result<void>), or
    // when any write step inside it failed (add, remove, list append/remove): the transaction is
    // rolled back and the write fails. Refused when a write is already open on this file in this
    // process, including from inside `body`, and when the commit would record a change larger
    // than Configuration::maxChangesetBytes.
    template <class Body> Result<void> write(Body&& body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>)
            return runWrite([&body] {
                body();
                return true;
            });
        else
            return runWrite([&body] { return static_cast<bool>(body()); });
    }
    bool isInWriteTransaction() const;

    // Inside a write. The record (and the unmanaged items of its lists) become managed. With
    // UpdatePolicy::modified a list that is already the record's own managed list is left alone;
    // an unmanaged list replaces the stored one.
    template <std::derived_from<Object> T>
    Result<void> add(T& record, UpdatePolicy policy = UpdatePolicy::error) {
        return addObject(T::schema(), record, policy);
    }
    // Inside a write. Deleting a record removes it from every list that holds it.
    template <std::derived_from<Object> T> Result<void> remove(const T& record) {
        return removeObject(T::schema(), record);
    }
    // Deletes every record of the result or list (not only the list's entries).
    template <class T> Result<void> remove(const Results<T>& records) { return removeAll(records); }
    template <class T> Result<void> remove(const List<T>& list) {
        return removeAll(list.results());
    }

    QString lastError() const;

    // --- For the sync client ---
    // Changesets of local commits with a sequence number above `seq`, oldest first.
    Result<std::vector<Changeset>> localChangesetsAfter(qint64 seq) const;
    Result<void> discardLocalChangesetsUpTo(qint64 seq);
    // Applies instructions from the server in one write transaction, without recording them as
    // local, and stores `metaUpdates` in the sync metadata in the same transaction. Observers
    // are notified as for a local write. Rules: create of an existing record sets its fields;
    // set or delete of a missing record is ignored; list_append moves an item already in the
    // list to the end and is ignored when the owner or the target is missing; list_remove of an
    // absent item is ignored. A malformed instruction or an unknown class/field rolls the whole
    // call back (false, lastError()).
    Result<void> applyRemote(const nlohmann::json& ops,
                             const std::map<std::string, std::string>& metaUpdates);
    // Like applyRemote, but the instructions are recorded as one local changeset for upload
    // (what changed of them; nothing when they change nothing).
    Result<void> applyAsLocal(const nlohmann::json& ops,
                              const std::map<std::string, std::string>& metaUpdates);
    // Like applyAsLocal, but an instruction that the store refuses (malformed, of an unknown
    // class or field, a value of the wrong type) is left out instead of failing the call; answers
    // why each one left out was refused (empty: all were applied). A failed write still fails
    // the whole call.
    Result<std::vector<QString>>
    applyAsLocalLeavingOutRefused(const nlohmann::json& ops,
                                  const std::map<std::string, std::string>& metaUpdates);
    // Whether this file was made anew in place of a damaged one and the sync client has not
    // brought the server's data back yet.
    Result<bool> isRestoring() const;
    // The highest sequence number a local changeset of this file was ever given (0: none).
    Result<qint64> lastLocalSeq() const;
    // Every record of every class in the file, as {class: {pk: {field: value, ..., list: [target
    // pk, ...]}}} (values as in a changeset; a list only when it holds something).
    Result<nlohmann::json> localRecords() const;
    // What this file held and saw removed, here or by a received change: {"records": {class:
    // [pk, ...]}, "entries": {class: {pk: {list: [target pk, ...]}}}}, entries only while they stay
    // removed (keys as in localRecords).
    Result<nlohmann::json> removals() const;
    // The change each field's value came from, where known: {class: {pk: {field: originText}}}:
    // a local change by the client id and seq it went (or goes) up under, a received one by the
    // origin the instruction named for the field ("origins") or else the changeset that carried
    // it ("by": originText, given by the sync client to applyRemote).
    Result<nlohmann::json> fieldOrigins() const;
    // The writes whose value a field held here and lost to a newer one, or that a pending local
    // change of the field hid (told by the sync client: {"op": "superseded", "class", "pk",
    // "origins": {field: originText}} given to applyRemote): {class: {pk: {field: [originText,
    // ...]}}}. This copy's value of the field is newer than each.
    Result<nlohmann::json> replacedOrigins() const;
    // Starts the local history anew in one transaction: the changesets up to `dropUpTo` (and those
    // discarded already) go, the rest keep their order and are numbered from 1, each of
    // `extraChangesets` (arrays of instructions) follows them as one more changeset, and
    // `metaUpdates` are stored. For a sync client that takes a new identity on the server
    // (syncmeta::clientId in `metaUpdates`): the changes that stay keep the id and seq they were
    // first made under, except those of `givenTwice` (present seqs whose id and seq another change
    // holds too), which become changes of the new identity, with the fields they wrote.
    Result<void> restartHistory(qint64 dropUpTo, const std::vector<nlohmann::json>& extraChangesets,
                                const std::map<std::string, std::string>& metaUpdates,
                                const std::set<qint64>& givenTwice = {});
    // The stored value, or an empty optional when the key was never stored.
    Result<std::optional<std::string>> syncMeta(const std::string& key) const;
    // Whether the file of this handle was found damaged and moved aside (every call on the
    // handle fails from then on; a new open starts a new file).
    bool wasMovedAside() const;
    // Called (queued, on the main thread) after each local commit that recorded a changeset,
    // through any handle on this file in this process.
    NotificationToken observeLocalCommits(std::function<void()> handler) const;

private:
    explicit Realm(std::shared_ptr<detail::RealmCore> core) : core_(std::move(core)) {}
    Result<void> runWrite(const std::function<bool()>& body);
    Result<void> addObject(const ObjectSchema& schema, Object& record, UpdatePolicy policy);
    Result<void> removeObject(const ObjectSchema& schema, const Object& record);
    Result<void> removeAll(const detail::ResultsBase& records);

    std::shared_ptr<detail::RealmCore> core_;
};

} // namespace store
