#pragma once

#include "store/Configuration.h"
#include "store/NotificationToken.h"
#include "store/ObjectSchema.h"
#include "store/Results.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct Changeset;

enum class UpdatePolicy {
    error,   // adding a record whose primary key exists already is refused
    modified // upsert: an existing record gets the fields that differ
};

// A handle on one database file; cheap to copy. All handles on a file in this process share one
// connection (unless Configuration::ownConnection), which stays open for the process's life.
// Used on the Qt main thread only.
//
// Errors: calls return false / std::nullopt / an invalid Results and never throw; lastError()
// then holds a one-line description.
class Realm {
public:
    // Opens (creating when missing) the file. A file that is not a database of this store (not
    // SQLite, a foreign schema, a newer format) is moved aside to "<path>.corrupt-<timestamp>"
    // (with its -wal and -shm), one diagnostic line goes to stderr, and the result is nullopt.
    static std::optional<Realm> open(const Configuration& config);

    QString path() const;

    template <class T> Results<T> objects() const {
        return Results<T>(detail::ResultsBase::allObjects(core_, T::schema()));
    }

    // Runs `body` in one write transaction and commits it. Refused (false) when a write is
    // already open on this file in this process, including from inside `body`.
    bool write(const std::function<void()>& body);
    bool isInWriteTransaction() const;

    // Inside a write. The record (and the unmanaged items of its lists) become managed. With
    // UpdatePolicy::modified a list that is already the record's own managed list is left alone;
    // an unmanaged list replaces the stored one.
    template <std::derived_from<Object> T>
    bool add(T& record, UpdatePolicy policy = UpdatePolicy::error) {
        return addObject(T::schema(), record, policy);
    }
    // Inside a write. Deleting a record removes it from every list that holds it.
    template <std::derived_from<Object> T> bool remove(const T& record) {
        return removeObject(T::schema(), record);
    }
    // Deletes every record of the result or list (not only the list's entries).
    template <class T> bool remove(const Results<T>& records) { return removeAll(records); }
    template <class T> bool remove(const List<T>& list) { return removeAll(list.results()); }

    QString lastError() const;

    // --- For the sync client ---
    // Changesets of local commits with a sequence number above `seq`, oldest first.
    std::vector<Changeset> localChangesetsAfter(qint64 seq) const;
    bool discardLocalChangesetsUpTo(qint64 seq);
    // Applies instructions from the server in one write transaction, without recording them as
    // local, and stores `metaUpdates` in the sync metadata in the same transaction. Observers
    // are notified as for a local write. Rules: create of an existing record sets its fields;
    // set or delete of a missing record is ignored; list_append moves an item already in the
    // list to the end and is ignored when the owner or the target is missing; list_remove of an
    // absent item is ignored. A malformed instruction or an unknown class/field rolls the whole
    // call back (false, lastError()).
    bool applyRemote(const nlohmann::json& ops,
                     const std::map<std::string, std::string>& metaUpdates);
    std::optional<std::string> syncMeta(const std::string& key) const;
    // Called (queued, on the main thread) after each local commit that recorded a changeset,
    // through any handle on this file in this process.
    NotificationToken observeLocalCommits(std::function<void()> handler) const;

private:
    explicit Realm(std::shared_ptr<detail::RealmCore> core) : core_(std::move(core)) {}
    bool addObject(const ObjectSchema& schema, Object& record, UpdatePolicy policy);
    bool removeObject(const ObjectSchema& schema, const Object& record);
    bool removeAll(const detail::ResultsBase& records);

    std::shared_ptr<detail::RealmCore> core_;
};

} // namespace store
