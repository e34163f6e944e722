/*
 * Public handle on a store file, backed by a RealmCore that other handles on the same path may
 * share. open() finds or makes the core, registers the record classes, and moves aside a file that
 * is not a usable store. Writes run between beginWrite and commitWrite or rollbackWrite on the
 * core. A failing step stores its message as the core's last error, and the method returns it as a
 * Failure. The history methods read and trim the _history table of local changesets. The sync
 * methods pass remote changes and _syncmeta values through to the core's connection.
 */
#include "store/Realm.h"

#include "Logging.h"

#include "CoreRegistry.h"
#include "ObjectAccess.h"
#include "Query.h"
#include "RealmCore.h"
#include "RecordOperations.h"
#include "RemoteApplier.h"
#include "StoreFile.h"

#include "store/Changeset.h"

#include <QtDebug>

namespace store {

using detail::RealmCore;

// A shared core is reused as it is. Only a new core is opened, added to the registry and watched
// for damage. registerTypes runs in both cases, so each handle can add its own classes to a shared
// file.
Result<Realm> Realm::open(const Configuration& config) {
    detail::CoreRegistry& registry = detail::CoreRegistry::instance();
    const QString path = registry.canonical(config.path);
    // With ownConnection the core is never looked up, and the registry's third argument is false
    // for it.
    std::shared_ptr<RealmCore> core = config.ownConnection ? nullptr : registry.shared(path);
    const bool fresh = !core;
    QString error;
    RealmCore::OpenResult result = RealmCore::OpenResult::Ok;
    if (fresh) {
        core = std::make_shared<RealmCore>(path);
        result = core->open(&error);
    }
    if (result == RealmCore::OpenResult::Ok)
        result = core->registerTypes(config.objectTypes, &error);
    if (result == RealmCore::OpenResult::Ok) {
        if (fresh) {
            registry.add(path, core, !config.ownConnection);
            core->watchForDamage();
        }
        // limitChangesets keeps the smallest non-zero limit given by any configuration that opened
        // this core.
        core->limitChangesets(config.maxChangesetBytes);
        return Realm(core);
    }
    // Only a core this call made may move the file aside; a shared core that rejects the classes
    // is left in place for its other handles.
    if (result == RealmCore::OpenResult::NotOurs && fresh) {
        core.reset(); // closes the file before it moves
        const QString movedTo = detail::moveAside(path);
        const QString outcome = movedTo.isEmpty() ? QStringLiteral("it could not be moved aside")
                                                  : QStringLiteral("moved it aside to ") + movedTo;
        qCWarning(lcStore).noquote()
            << QStringLiteral("store: %1 is not a usable database (%2); %3")
                   .arg(path, error, outcome);
        return Failure{
            QStringLiteral("%1 is not a usable database (%2); %3").arg(path, error, outcome)};
    }
    qCWarning(lcStore).noquote() << QStringLiteral("store: cannot open %1: %2").arg(path, error);
    return Failure{QStringLiteral("cannot open %1: %2").arg(path, error)};
}

QString Realm::path() const {
    return core_->path();
}

// Any failed step inside body sets writeFailed through stepResult. A body that ignores a Failure
// and returns true still commits nothing. An exception from body rolls back and is rethrown.
Result<void> Realm::runWrite(const std::function<bool()>& body) {
    if (!core_->beginWrite(true))
        return Failure{core_->lastError()};
    bool succeeded = false;
    try {
        succeeded = body();
    } catch (...) {
        core_->rollbackWrite();
        throw;
    }
    if (!succeeded || core_->writeFailed()) {
        // When a step already failed, its own message stays as the last error instead of the
        // generic one.
        if (!core_->writeFailed())
            core_->setError(QStringLiteral("the write's body failed; nothing was committed"));
        core_->rollbackWrite();
        return Failure{core_->lastError()};
    }
    if (!core_->commitWrite())
        return Failure{core_->lastError()};
    return {};
}

bool Realm::isInWriteTransaction() const {
    return core_->inWrite();
}

// stepResult turns a false from the operation into a Failure and marks the open write as failed.
Result<void> Realm::addObject(const ObjectSchema& schema, Object& record, UpdatePolicy policy) {
    return core_->stepResult(detail::addRecord(*core_, schema, record, policy));
}

Result<void> Realm::removeObject(const ObjectSchema& schema, const Object& record) {
    return core_->stepResult(detail::removeRecord(*core_, schema, record));
}

// Removes every row the results currently hold, inside an open write. The results must be valid,
// backed by a core, and on the same file path, so results from another connection to the same file
// are accepted.
Result<void> Realm::removeAll(const detail::ResultsBase& records) {
    if (!detail::requireWrite(*core_))
        return core_->stepResult(false);
    if (!records.isValid() || !records.core_) {
        core_->setError(records.isValid() ? QStringLiteral("no database") : records.error());
        return core_->stepResult(false);
    }
    if (records.core_->path() != core_->path()) {
        core_->setError(QStringLiteral("the records belong to another database"));
        return core_->stepResult(false);
    }
    const detail::ClassInfo& cls = *records.query_->shape->cls;
    const std::vector<qint64>* rowids = records.currentRows();
    if (!rowids) {
        core_->setError(records.error());
        return core_->stepResult(false);
    }
    // Iterating a copy keeps the loop independent of the vector currentRows returned, while rows
    // are being removed.
    for (qint64 rowid : std::vector<qint64>(*rowids))
        if (!core_->writer().remove(cls, rowid)) {
            core_->setError(core_->writer().lastError());
            return core_->stepResult(false);
        }
    return {};
}

bool Realm::wasMovedAside() const {
    return core_->wasMovedAside();
}

QString Realm::lastError() const {
    return core_->lastError();
}

// Returns local changesets numbered above both seq and the stored discardedUpTo mark. For example,
// with seq 3 and discardedUpTo 7, the first row returned is 8. This also hides the newest row,
// which discarding keeps.
Result<std::vector<Changeset>> Realm::localChangesetsAfter(qint64 seq) const {
    std::vector<Changeset> changesets;
    detail::Statement st =
        core_->db().prepare("SELECT seq, changeset, origin FROM _history WHERE seq > MAX(?, "
                            "IFNULL((SELECT "
                            "CAST(value AS INTEGER) FROM _meta WHERE key = 'discardedUpTo'), 0)) "
                            "ORDER BY seq");
    if (!st.isValid()) {
        core_->setError(core_->db().lastError());
        return Failure{core_->lastError()};
    }
    st.bindInt(1, seq);
    while (st.step()) {
        // Parsing with exceptions turned off yields a discarded JSON value for unreadable text
        // instead of throwing.
        Changeset changeset{st.intAt(0), nlohmann::json::parse(st.utf8At(1), nullptr, false), {}};
        // An origin is kept only when it is a two-element array of a client string and an integer
        // seq; anything else leaves it empty.
        if (const nlohmann::json origin = nlohmann::json::parse(st.utf8At(2), nullptr, false);
            origin.is_array() && origin.size() == 2 && origin[0].is_string() &&
            origin[1].is_number_integer())
            changeset.origin.emplace(origin[0].get<std::string>(), origin[1].get<qint64>());
        changesets.push_back(std::move(changeset));
    }
    if (st.failed()) {
        core_->setError(core_->db().lastError());
        return Failure{core_->lastError()};
    }
    return changesets;
}

// Runs its own write with op recording off, so trimming history never records a changeset of its
// own.
Result<void> Realm::discardLocalChangesetsUpTo(qint64 seq) {
    if (!core_->beginWrite(false))
        return Failure{core_->lastError()};
    detail::SqliteConnection& db = core_->db();
    bool done = false;
    {
        // The newest row always survives, so commitWrite's MAX(seq)+1 never hands out a number
        // twice. For example, with rows 1 to 5 and seq 9, rows 1 to 4 go, and 5 stays but is
        // hidden by the mark.
        detail::Statement remove = db.prepare(
            "DELETE FROM _history WHERE seq <= ? AND seq < (SELECT MAX(seq) FROM _history)");
        // The mark stores the larger of seq and the old mark, so discardedUpTo never goes down.
        detail::Statement mark =
            db.prepare("INSERT OR REPLACE INTO _meta (key, value) VALUES ('discardedUpTo', "
                       "MAX(?, IFNULL((SELECT CAST(value AS INTEGER) FROM _meta WHERE key = "
                       "'discardedUpTo'), 0)))");
        if (remove.isValid() && mark.isValid()) {
            remove.bindInt(1, seq);
            mark.bindInt(1, seq);
            done = remove.run() && mark.run();
        }
    }
    if (!done) {
        core_->setError(db.lastError());
        core_->rollbackWrite();
        return Failure{core_->lastError()};
    }
    if (!core_->commitWrite())
        return Failure{core_->lastError()};
    return {};
}

Result<void> Realm::applyRemote(const nlohmann::json& ops,
                                const std::map<std::string, std::string>& metaUpdates) {
    if (!detail::applyRemoteChanges(*core_, ops, metaUpdates))
        return Failure{core_->lastError()};
    return {};
}

// A missing key is an empty optional, not a failure. Only a failed prepare or step reports an
// error.
Result<std::optional<std::string>> Realm::syncMeta(const std::string& key) const {
    detail::Statement st = core_->db().prepare("SELECT value FROM _syncmeta WHERE key = ?");
    if (!st.isValid()) {
        core_->setError(core_->db().lastError());
        return Failure{core_->lastError()};
    }
    st.bindText(1, key);
    if (st.step())
        return std::optional<std::string>(st.utf8At(0));
    if (st.failed()) {
        core_->setError(core_->db().lastError());
        return Failure{core_->lastError()};
    }
    return std::optional<std::string>();
}

// The token holds the core together with the observer id.
NotificationToken Realm::observeLocalCommits(std::function<void()> handler) const {
    return NotificationToken(core_, core_->addCommitObserver(std::move(handler)));
}

} // namespace store
