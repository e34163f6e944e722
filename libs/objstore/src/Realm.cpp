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

std::optional<Realm> Realm::open(const Configuration& config) {
    detail::CoreRegistry& registry = detail::CoreRegistry::instance();
    const QString path = registry.canonical(config.path);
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
        if (fresh)
            registry.add(path, core, !config.ownConnection);
        return Realm(core);
    }
    if (result == RealmCore::OpenResult::NotOurs && fresh) {
        core.reset(); // closes the file before it moves
        const QString movedTo = detail::moveAside(path);
        qCWarning(lcStore).noquote()
            << QStringLiteral("store: %1 is not a usable database (%2); %3")
                   .arg(path, error,
                        movedTo.isEmpty() ? QStringLiteral("it could not be moved aside")
                                          : QStringLiteral("moved it aside to ") + movedTo);
    } else {
        qCWarning(lcStore).noquote()
            << QStringLiteral("store: cannot open %1: %2").arg(path, error);
    }
    return std::nullopt;
}

QString Realm::path() const {
    return core_->path();
}

bool Realm::write(const std::function<void()>& body) {
    if (!core_->beginWrite(true))
        return false;
    try {
        body();
    } catch (...) {
        core_->rollbackWrite();
        throw;
    }
    return core_->commitWrite();
}

bool Realm::isInWriteTransaction() const {
    return core_->inWrite();
}

bool Realm::addObject(const ObjectSchema& schema, Object& record, UpdatePolicy policy) {
    return detail::addRecord(*core_, schema, record, policy);
}

bool Realm::removeObject(const ObjectSchema& schema, const Object& record) {
    return detail::removeRecord(*core_, schema, record);
}

bool Realm::removeAll(const detail::ResultsBase& records) {
    if (!detail::requireWrite(*core_))
        return false;
    if (!records.isValid() || !records.core_) {
        core_->setError(records.isValid() ? QStringLiteral("no database") : records.error());
        return false;
    }
    if (records.core_->path() != core_->path()) {
        core_->setError(QStringLiteral("the records belong to another database"));
        return false;
    }
    const detail::ClassInfo& cls = *records.query_->shape->cls;
    for (qint64 rowid : records.rowids())
        if (!core_->writer().remove(cls, rowid)) {
            core_->setError(core_->writer().lastError());
            return false;
        }
    return true;
}

QString Realm::lastError() const {
    return core_->lastError();
}

std::vector<Changeset> Realm::localChangesetsAfter(qint64 seq) const {
    std::vector<Changeset> changesets;
    detail::Statement st =
        core_->db().prepare("SELECT seq, changeset FROM _history WHERE seq > MAX(?, IFNULL((SELECT "
                            "CAST(value AS INTEGER) FROM _meta WHERE key = 'discardedUpTo'), 0)) "
                            "ORDER BY seq");
    if (!st.isValid())
        return changesets;
    st.bindInt(1, seq);
    while (st.step())
        changesets.push_back({st.intAt(0), nlohmann::json::parse(st.utf8At(1), nullptr, false)});
    return changesets;
}

bool Realm::discardLocalChangesetsUpTo(qint64 seq) {
    if (!core_->beginWrite(false))
        return false;
    detail::SqliteConnection& db = core_->db();
    bool done = false;
    {
        detail::Statement remove = db.prepare(
            "DELETE FROM _history WHERE seq <= ? AND seq < (SELECT MAX(seq) FROM _history)");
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
        return false;
    }
    return core_->commitWrite();
}

bool Realm::applyRemote(const nlohmann::json& ops,
                        const std::map<std::string, std::string>& metaUpdates) {
    return detail::applyRemoteChanges(*core_, ops, metaUpdates);
}

std::optional<std::string> Realm::syncMeta(const std::string& key) const {
    detail::Statement st = core_->db().prepare("SELECT value FROM _syncmeta WHERE key = ?");
    if (!st.isValid())
        return std::nullopt;
    st.bindText(1, key);
    if (!st.step())
        return std::nullopt;
    return st.utf8At(0);
}

NotificationToken Realm::observeLocalCommits(std::function<void()> handler) const {
    return NotificationToken(core_, core_->addCommitObserver(std::move(handler)));
}

} // namespace store
