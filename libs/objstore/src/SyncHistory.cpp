// The calls through which the sync client reads and restarts the local history, and reads the
// whole file when it has to compare it with the server's.
#include "store/Realm.h"

#include "RealmCore.h"
#include "RemoteApplier.h"
#include "SqlValue.h"

#include "store/Changeset.h"
#include "store/SyncMeta.h"

namespace store {

namespace {

// {class: {pk: {field: originText}}} of a table of origins, or lists of them (`many`).
Result<nlohmann::json> readOrigins(detail::RealmCore& core, const char* table, bool many) {
    // A statement that failed to prepare and a failed step both end the loop, and the check after
    // it tells them apart from the last row. With many false, a later row for the same class, pk
    // and field overwrites an earlier one.
    nlohmann::json origins = nlohmann::json::object();
    detail::Statement rows =
        core.db().prepare(std::string("SELECT class, pk, field, client, seq FROM ") + table);
    while (rows.isValid() && rows.step()) {
        nlohmann::json& at = origins[rows.utf8At(0)][rows.utf8At(1)][rows.utf8At(2)];
        const std::string origin = originText(rows.utf8At(3), rows.intAt(4));
        many ? at.push_back(origin) : void(at = origin);
    }
    if (!rows.isValid() || rows.failed()) {
        core.setError(core.db().lastError());
        return Failure{core.lastError()};
    }
    return origins;
}

// Strings stay as they are and other values are dumped, so 42 becomes "42"; a string pk "42" and a
// number 42 therefore map to the same key.
std::string pkKey(const nlohmann::json& pk) {
    return pk.is_string() ? pk.get<std::string>() : pk.dump();
}

} // namespace

Result<void> Realm::applyAsLocal(const nlohmann::json& ops,
                                 const std::map<std::string, std::string>& metaUpdates) {
    if (!detail::applyRemoteChanges(*core_, ops, metaUpdates, true))
        return Failure{core_->lastError()};
    return {};
}

Result<std::vector<QString>>
Realm::applyAsLocalLeavingOutRefused(const nlohmann::json& ops,
                                     const std::map<std::string, std::string>& metaUpdates) {
    std::vector<QString> refused;
    // Same call as applyAsLocal, but it passes refused for applyRemoteChanges to fill; refused is
    // returned on success.
    if (!detail::applyRemoteChanges(*core_, ops, metaUpdates, true, &refused))
        return Failure{core_->lastError()};
    return refused;
}

Result<bool> Realm::isRestoring() const {
    const Result<std::optional<std::string>> from = syncMeta(syncmeta::restoringFrom);
    if (!from)
        return Failure{from.error()};
    // An absent restoringFrom entry and an empty one both count as not restoring.
    return !from->value_or("").empty();
}

Result<qint64> Realm::lastLocalSeq() const {
    // Takes the larger of the highest history seq and discardedUpTo, each 0 when missing. History
    // 13..15 with discardedUpTo 12 gives 15; an empty history with discardedUpTo 12 gives 12.
    detail::Statement st = core_->db().prepare(
        "SELECT MAX(IFNULL((SELECT MAX(seq) FROM _history), 0), IFNULL((SELECT CAST(value AS "
        "INTEGER) FROM _meta WHERE key = 'discardedUpTo'), 0))");
    if (!st.isValid() || !st.step()) {
        core_->setError(core_->db().lastError());
        return Failure{core_->lastError()};
    }
    return st.intAt(0);
}

Result<nlohmann::json> Realm::localRecords() const {
    detail::RealmCore& core = *core_;
    nlohmann::json state = nlohmann::json::object();
    const auto failed = [&]() -> Result<nlohmann::json> {
        core.setError(core.db().lastError());
        return Failure{core.lastError()};
    };
    // Builds {class: {pk: {field: value, list: [target pks]}}}; classes without rows and empty
    // lists produce no key.
    for (const std::string& name : core.storedSchema().classNames()) {
        const detail::ClassInfo* cls = core.storedSchema().find(name);
        // Column 0 is the rowid, so column c of cls->columns is read at c + 1.
        detail::Statement rows = core.db().prepare("SELECT t.\"_rowid\", " + cls->selectColumns +
                                                   " FROM " + cls->table + " t");
        if (!rows.isValid())
            return failed();
        while (rows.step()) {
            nlohmann::json record = nlohmann::json::object();
            for (std::size_t c = 0; c < cls->columns.size(); ++c)
                record[cls->columns[c].name] =
                    detail::sqlToJson(cls->columns[c].type, rows.valueAt(int(c) + 1));
            // The record is keyed by its primary key in pkKey form, the same text form that
            // renameOrigins matches in the origin tables.
            const std::string pk = pkKey(record[cls->columns[std::size_t(cls->pkColumn)].name]);
            for (const detail::ListInfo& list : cls->lists) {
                const detail::ClassInfo* target = core.storedSchema().find(list.targetClass);
                // Items are named by the target's primary key rather than its rowid, read in list
                // order through a join with the target table.
                detail::Statement items = core.db().prepare(
                    "SELECT " + detail::quoteIdentifier(target->primaryKey) + " FROM " +
                    list.table + " l JOIN " + target->table +
                    " x ON x.\"_rowid\" = l.target WHERE l.owner = ? ORDER BY l.position");
                if (!items.isValid())
                    return failed();
                items.bindInt(1, rows.intAt(0));
                const detail::ColumnInfo& targetPk = target->columns[std::size_t(target->pkColumn)];
                while (items.step())
                    record[list.name].push_back(
                        pkKey(detail::sqlToJson(targetPk.type, items.valueAt(0))));
                if (items.failed())
                    return failed();
            }
            state[name][pk] = std::move(record);
        }
        if (rows.failed())
            return failed();
    }
    return state;
}

Result<nlohmann::json> Realm::removals() const {
    // Builds {"records": {class: [pk]}, "entries": {class: {pk: {prop: [target]}}}}. The second
    // loop runs only when the first ended without error, and one check afterwards reports a
    // failure of either.
    nlohmann::json removed{{"records", nlohmann::json::object()},
                           {"entries", nlohmann::json::object()}};
    detail::Statement records = core_->db().prepare("SELECT class, pk FROM _tombstones");
    while (records.isValid() && records.step())
        removed["records"][records.utf8At(0)].push_back(records.utf8At(1));
    detail::Statement entries =
        core_->db().prepare("SELECT class, pk, prop, target FROM _list_removals");
    while (records.isValid() && !records.failed() && entries.isValid() && entries.step())
        removed["entries"][entries.utf8At(0)][entries.utf8At(1)][entries.utf8At(2)].push_back(
            entries.utf8At(3));
    if (!records.isValid() || records.failed() || !entries.isValid() || entries.failed()) {
        core_->setError(core_->db().lastError());
        return Failure{core_->lastError()};
    }
    return removed;
}

// Gives one origin per field from _field_origins; replacedOrigins reads lists of origins from
// _field_replaced.
Result<nlohmann::json> Realm::fieldOrigins() const {
    return readOrigins(*core_, "_field_origins", false);
}

Result<nlohmann::json> Realm::replacedOrigins() const {
    return readOrigins(*core_, "_field_replaced", true);
}

namespace {

// The fields that the changeset `seq` wrote take the new identity's numbers as their origin where
// they still hold its value (and name it so where a later value replaced it).
bool renameOrigins(detail::SqliteConnection& db, qint64 seq, const std::string& oldId,
                   const std::string& newId, qint64 newSeq) {
    // Returns true with nothing done when the row is missing or its changeset is not a JSON array;
    // it returns false only on a SQLite failure.
    detail::Statement read = db.prepare("SELECT changeset FROM _history WHERE seq = ?");
    if (!read.isValid())
        return false;
    read.bindInt(1, seq);
    if (!read.step())
        return !read.failed();
    const nlohmann::json ops = nlohmann::json::parse(read.utf8At(0), nullptr, false);
    if (!ops.is_array())
        return true;
    // For every field the changeset wrote, a row in either table that still names (oldId, seq) is
    // renamed to (newId, newSeq); rows holding another origin are untouched. OR IGNORE leaves a
    // row as it is where the new values would break a uniqueness constraint.
    for (const char* table : {"_field_origins", "_field_replaced"}) {
        detail::Statement rename = db.prepare(
            std::string("UPDATE OR IGNORE ") + table +
            " SET client = ?, seq = ? WHERE class = ? AND pk = ? AND field = ? AND client = ? AND "
            "seq = ?");
        if (!rename.isValid())
            return false;
        for (const nlohmann::json& op : ops) {
            const nlohmann::json fields =
                op.is_object() ? op.value("fields", nlohmann::json()) : nlohmann::json();
            if (!fields.is_object())
                continue;
            for (const auto& [field, value] : fields.items()) {
                // All seven parameters are bound again each time, and reset lets the one prepared
                // statement run once per field.
                rename.bindText(1, newId);
                rename.bindInt(2, newSeq);
                rename.bindText(3, op.value("class", std::string()));
                rename.bindText(4, pkKey(op.value("pk", nlohmann::json())));
                rename.bindText(5, field);
                rename.bindText(6, oldId);
                rename.bindInt(7, seq);
                if (!rename.run())
                    return false;
                rename.reset();
            }
        }
    }
    return true;
}

} // namespace

Result<void> Realm::restartHistory(qint64 dropUpTo,
                                   const std::vector<nlohmann::json>& extraChangesets,
                                   const std::map<std::string, std::string>& metaUpdates,
                                   const std::set<qint64>& givenTwice) {
    detail::RealmCore& core = *core_;
    if (!core.beginWrite(false))
        return Failure{core.lastError()};
    detail::SqliteConnection& db = core.db();
    bool done = false;
    {
        // keptUpTo is the larger of dropUpTo and the discardedUpTo already recorded; every history
        // entry up to it is dropped.
        detail::Statement base =
            db.prepare("SELECT MAX(?, IFNULL((SELECT CAST(value AS INTEGER) FROM _meta WHERE key = "
                       "'discardedUpTo'), 0))");
        if (base.isValid()) {
            base.bindInt(1, dropUpTo);
            if (base.step()) {
                // The entries up to keptUpTo are deleted below and the rest are renumbered from 1:
                // s becomes -s, then s - keptUpTo, so with keptUpTo 10, seqs 11 and 12 become 1
                // and 2. discardedUpTo then returns to 0. Origins are stamped before this, so they
                // hold the old seq, and before metaUpdates are written, so they name the old
                // client id.
                const qint64 keptUpTo = base.intAt(0);
                const std::string kept = std::to_string(keptUpTo);
                // Changes whose number another change holds too go up as new changes of the new
                // identity: an id and seq must never stand for two writes.
                std::string renamed;
                const auto oldId = syncMeta(syncmeta::clientId);
                const auto newId = metaUpdates.find(syncmeta::clientId);
                // A failed read of the client id fails the whole restart; an absent one only skips
                // renaming.
                done = bool(oldId);
                for (const qint64 seq : givenTwice) {
                    // Renaming needs a seq above keptUpTo, an existing old id and a new id among
                    // metaUpdates. The new seq is the one the change gets after renumbering: with
                    // keptUpTo 10, seq 13 becomes 3 under the new id.
                    if (!done || seq <= keptUpTo || !*oldId || newId == metaUpdates.end())
                        continue;
                    // renamed feeds the NOT IN below, so these changes get no origin stamped.
                    renamed += "," + std::to_string(seq);
                    done = renameOrigins(db, seq, **oldId, newId->second, seq - keptUpTo);
                }
                // The changes that stay keep the id and seq they were first made under, by
                // which the server knows one it stored already under another id. Then through
                // negative numbers, so that no row takes a number still in use.
                done =
                    done &&
                    db.exec("UPDATE _history SET origin = json_array((SELECT value FROM "
                            "_syncmeta WHERE key = '" +
                            std::string(syncmeta::clientId) +
                            "'), seq) WHERE origin IS NULL AND seq > " + kept +
                            " AND seq NOT IN (0" + renamed +
                            ") AND EXISTS (SELECT 1 FROM _syncmeta WHERE key = '" +
                            std::string(syncmeta::clientId) + "')") &&
                    db.exec("DELETE FROM _history WHERE seq <= " + kept +
                            "; UPDATE _history SET seq = -seq; UPDATE _history SET seq = -seq - " +
                            kept) &&
                    db.run("INSERT OR REPLACE INTO _meta (key, value) VALUES "
                           "('discardedUpTo', '0')");
            }
        }
        // Each extra changeset takes the next seq after the renumbered history, and any failure
        // stops the remaining steps.
        for (const nlohmann::json& ops : extraChangesets) {
            if (!done)
                break;
            detail::Statement add =
                db.prepare("INSERT INTO _history (seq, changeset) VALUES ((SELECT "
                           "IFNULL(MAX(seq), 0) + 1 FROM _history), ?)");
            done = add.isValid() && (add.bindText(1, ops.dump()), add.run());
        }
        // metaUpdates go into _syncmeta and replace values under existing keys.
        for (const auto& [key, value] : metaUpdates) {
            if (!done)
                break;
            detail::Statement meta =
                db.prepare("INSERT OR REPLACE INTO _syncmeta (key, value) VALUES (?, ?)");
            done = meta.isValid() && (meta.bindText(1, key), meta.bindText(2, value), meta.run());
        }
    }
    // Any failure, including a failed read of the base, rolls the whole write back; the statements
    // in the block above are already destroyed at this point.
    if (!done) {
        core.setError(db.lastError());
        core.rollbackWrite();
        return Failure{core.lastError()};
    }
    if (!core.commitWrite())
        return Failure{core.lastError()};
    return {};
}

} // namespace store
