/*
 * Performs the row-level changes of a write transaction and tracks their effects. Each insert,
 * update, delete and list change adds to mutations_ and records the touched rows, fields and lists
 * in a ChangeInfo. When begin was given recordOps, it also appends a JSON instruction in the
 * format RemoteApplier reads. Changing or deleting a row bumps the "_v" version of rows whose
 * lists hold it. Deletions write tombstones and drop field-origin notes, and list removals are
 * remembered until the entry is appended again. begin resets the per-transaction state, and
 * takeChanges and takeOps hand it over and reset it.
 */
#include "RowWriter.h"

#include "SqlValue.h"
#include "SqliteConnection.h"
#include "StoredSchema.h"

#include <utility>

namespace store::detail {

// mutations_ is not reset, so the counter only grows and callers can compare it before and after
// an operation.
void RowWriter::begin(bool recordOps) {
    recordOps_ = recordOps;
    changes_ = {};
    ops_ = nlohmann::json::array();
    error_.clear();
}

ChangeInfo RowWriter::takeChanges() {
    return std::exchange(changes_, {});
}

nlohmann::json RowWriter::takeOps() {
    return std::exchange(ops_, nlohmann::json::array());
}

bool RowWriter::fail(const QString& context) {
    error_ = context + QStringLiteral(": ") + db_.lastError();
    return false;
}

// A non-string key becomes its JSON text, for example 42 gives "42".
std::string RowWriter::keyText(const nlohmann::json& pk) {
    return pk.is_string() ? pk.get<std::string>() : pk.dump();
}

nlohmann::json RowWriter::pkJson(const ClassInfo& cls, const QVariant& pk) const {
    return sqlToJson(cls.columns[std::size_t(cls.pkColumn)].type, pk);
}

void RowWriter::record(nlohmann::json op) {
    if (recordOps_)
        ops_.push_back(std::move(op));
}

// Both a failed prepare and a missing row give nullopt, and error_ is not set.
std::optional<qint64> RowWriter::findRowid(const ClassInfo& cls, const QVariant& primaryKey) {
    Statement st = db_.prepare(cls.sqlFindRowid);
    if (!st.isValid())
        return std::nullopt;
    st.bind(1, primaryKey);
    if (st.step())
        return st.intAt(0);
    return std::nullopt;
}

// Column 0 is the rowid; the class columns follow from index 1 in column order.
std::optional<qint64> RowWriter::findRow(const ClassInfo& cls, const QVariant& primaryKey,
                                         std::vector<QVariant>& values) {
    Statement st = db_.prepare(cls.sqlFindRow);
    if (!st.isValid())
        return std::nullopt;
    st.bind(1, primaryKey);
    if (!st.step())
        return std::nullopt;
    values.clear();
    for (int i = 0; i < int(cls.columns.size()); ++i)
        values.push_back(st.valueAt(i + 1));
    return st.intAt(0);
}

// A null result means no such row, and callers use it as an existence test.
QVariant RowWriter::primaryKey(const ClassInfo& cls, qint64 rowid) {
    Statement st = db_.prepare(cls.sqlPrimaryKey);
    if (!st.isValid())
        return {};
    st.bindInt(1, rowid);
    return st.step() ? st.valueAt(0) : QVariant();
}

// Values must be in class column order, one per column. The recorded create lists every column.
std::optional<qint64> RowWriter::insert(const ClassInfo& cls, const std::vector<QVariant>& values) {
    Statement st = db_.prepare(cls.sqlInsert);
    if (!st.isValid()) {
        fail(QStringLiteral("insert"));
        return std::nullopt;
    }
    for (int i = 0; i < int(values.size()); ++i)
        st.bind(i + 1, values[std::size_t(i)]);
    if (!st.run()) {
        fail(QStringLiteral("insert"));
        return std::nullopt;
    }
    const qint64 rowid = db_.lastInsertRowid();
    ++mutations_;
    ChangeInfo::ClassChange& change = changes_.classes[cls.name];
    change.insertedOrDeleted = true;
    change.rows.insert(rowid);
    if (recordOps_) {
        nlohmann::json fields = nlohmann::json::object();
        for (std::size_t i = 0; i < cls.columns.size(); ++i)
            fields[cls.columns[i].name] = sqlToJson(cls.columns[i].type, values[i]);
        record({{"op", "create"},
                {"class", cls.name},
                {"pk", pkJson(cls, values[std::size_t(cls.pkColumn)])},
                {"fields", fields}});
    }
    return rowid;
}

// `current` holds the stored values indexed by column, while `columns` and `values` are parallel.
bool RowWriter::update(const ClassInfo& cls, qint64 rowid, const std::vector<QVariant>& current,
                       const std::vector<int>& columns, const std::vector<QVariant>& values) {
    std::string sets;
    std::vector<int> written;
    // Only changed columns are written. For columns [0,1,2] where only 2 differs, the statement
    // sets that column and "_v" = "_v" + 1; `written` holds positions in `columns`.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int col = columns[i];
        if (sameSql(current[std::size_t(col)], values[i]))
            continue;
        sets += quoteIdentifier(cls.columns[std::size_t(col)].name) + " = ?, ";
        written.push_back(int(i));
    }
    // With nothing changed there is no write, no change entry and no op.
    if (written.empty())
        return true;
    Statement st = db_.prepare("UPDATE " + cls.table + " SET " + sets +
                               "\"_v\" = \"_v\" + 1 WHERE \"_rowid\" = ?");
    if (!st.isValid())
        return fail(QStringLiteral("update"));
    int pos = 1;
    for (int i : written)
        st.bind(pos++, values[std::size_t(i)]);
    st.bindInt(pos, rowid);
    if (!st.run())
        return fail(QStringLiteral("update"));
    ++mutations_;

    ChangeInfo::ClassChange& change = changes_.classes[cls.name];
    change.rows.insert(rowid);
    nlohmann::json fields = nlohmann::json::object();
    for (int i : written) {
        const ColumnInfo& column = cls.columns[std::size_t(columns[std::size_t(i)])];
        change.fields.insert(column.name);
        if (recordOps_)
            fields[column.name] = sqlToJson(column.type, values[std::size_t(i)]);
    }
    // Rows whose lists hold this row get their version bumped, but their lists are not marked
    // changed because the item stays.
    bumpOwnersOf(cls, rowid, false);
    if (recordOps_)
        record({{"op", "set"},
                {"class", cls.name},
                {"pk", pkJson(cls, current[std::size_t(cls.pkColumn)])},
                {"fields", fields}});
    return true;
}

bool RowWriter::remove(const ClassInfo& cls, qint64 rowid) {
    // The key is read before the delete, because the tombstone and the op need it afterwards; a
    // null key means the row is already gone.
    const QVariant pk = primaryKey(cls, rowid);
    if (pk.isNull()) {
        error_ = QStringLiteral("the record was deleted already");
        return false;
    }
    // Owners are looked up while the row still exists, and their lists are marked because the item
    // leaves them.
    bumpOwnersOf(cls, rowid, true);
    // Lists owned by the row go with it (ON DELETE CASCADE); observers of them must look again.
    for (const ListInfo& l : cls.lists)
        changes_.lists[l.table].insert(rowid);
    Statement st = db_.prepare(cls.sqlDelete);
    if (!st.isValid())
        return fail(QStringLiteral("delete"));
    st.bindInt(1, rowid);
    if (!st.run())
        return fail(QStringLiteral("delete"));
    ++mutations_;
    // Remembered with the deletion, whether made here or received: what this copy knows deleted.
    // The writes its fields came from go with it.
    const nlohmann::json key = pkJson(cls, pk);
    // Any failure among these three keyed statements fails the delete, with the row itself already
    // removed.
    for (const char* sql : {"INSERT OR IGNORE INTO _tombstones (class, pk) VALUES (?, ?)",
                            "DELETE FROM _field_origins WHERE class = ? AND pk = ?",
                            "DELETE FROM _field_replaced WHERE class = ? AND pk = ?"}) {
        Statement keyed = db_.prepare(sql);
        if (!keyed.isValid())
            return fail(QStringLiteral("delete"));
        keyed.bindText(1, cls.name);
        keyed.bindText(2, keyText(key));
        if (!keyed.run())
            return fail(QStringLiteral("delete"));
    }
    ChangeInfo::ClassChange& change = changes_.classes[cls.name];
    change.insertedOrDeleted = true;
    change.rows.insert(rowid);
    record({{"op", "delete"}, {"class", cls.name}, {"pk", key}});
    return true;
}

// A failed prepare gives an empty vector, the same as an empty list.
std::vector<qint64> RowWriter::listTargets(const ListInfo& list, qint64 ownerRowid) {
    std::vector<qint64> targets;
    Statement st = db_.prepare(list.sqlTargets);
    if (!st.isValid())
        return targets;
    st.bindInt(1, ownerRowid);
    while (st.step())
        targets.push_back(st.intAt(0));
    return targets;
}

bool RowWriter::listAppend(const ClassInfo& owner, const ListInfo& list, const ClassInfo& target,
                           qint64 ownerRowid, qint64 targetRowid) {
    Statement st = db_.prepare(list.sqlAppend);
    if (!st.isValid())
        return fail(QStringLiteral("list append"));
    st.bindInt(1, ownerRowid);
    st.bindInt(2, targetRowid);
    if (!st.run())
        return fail(QStringLiteral("list append"));
    ++mutations_;
    // Appending bumps the owner's version, marks the list, records the op and clears any
    // remembered removal of this entry.
    if (!bumpRow(owner, ownerRowid))
        return false;
    changes_.lists[list.table].insert(ownerRowid);
    recordListOp("list_append", owner, list, target, ownerRowid, targetRowid);
    return noteListRemoval(false, owner, list, target, ownerRowid, targetRowid);
}

bool RowWriter::listRemove(const ClassInfo& owner, const ListInfo& list, const ClassInfo& target,
                           qint64 ownerRowid, qint64 targetRowid) {
    Statement st = db_.prepare(list.sqlRemove);
    if (!st.isValid())
        return fail(QStringLiteral("list remove"));
    st.bindInt(1, ownerRowid);
    st.bindInt(2, targetRowid);
    if (!st.run())
        return fail(QStringLiteral("list remove"));
    // Removing an entry that is not there changes nothing and records nothing.
    if (db_.changes() == 0)
        return true;
    ++mutations_;
    if (!bumpRow(owner, ownerRowid))
        return false;
    changes_.lists[list.table].insert(ownerRowid);
    recordListOp("list_remove", owner, list, target, ownerRowid, targetRowid);
    return noteListRemoval(true, owner, list, target, ownerRowid, targetRowid);
}

bool RowWriter::noteListRemoval(bool removed, const ClassInfo& owner, const ListInfo& list,
                                const ClassInfo& target, qint64 ownerRowid, qint64 targetRowid) {
    // Whether made here or received: what this copy knows removed, until the entry comes back.
    Statement st = db_.prepare(removed ? "INSERT OR IGNORE INTO _list_removals (class, pk, prop, "
                                         "target) VALUES (?, ?, ?, ?)"
                                       : "DELETE FROM _list_removals WHERE class = ? AND pk = ? "
                                         "AND prop = ? AND target = ?");
    if (!st.isValid())
        return fail(QStringLiteral("list change"));
    st.bindText(1, owner.name);
    // Entries are keyed by primary key text, not rowid, so the primary keys are read again from
    // both rows.
    st.bindText(2, keyText(pkJson(owner, primaryKey(owner, ownerRowid))));
    st.bindText(3, list.name);
    st.bindText(4, keyText(pkJson(target, primaryKey(target, targetRowid))));
    return st.run() || fail(QStringLiteral("list change"));
}

void RowWriter::recordListOp(const char* op, const ClassInfo& owner, const ListInfo& list,
                             const ClassInfo& target, qint64 ownerRowid, qint64 targetRowid) {
    if (!recordOps_)
        return;
    record({{"op", op},
            {"class", owner.name},
            {"pk", pkJson(owner, primaryKey(owner, ownerRowid))},
            {"prop", list.name},
            {"target", pkJson(target, primaryKey(target, targetRowid))}});
}

// Counts as a mutation and marks the row changed without naming any field.
bool RowWriter::bumpRow(const ClassInfo& cls, qint64 rowid) {
    Statement st = db_.prepare(cls.sqlBump);
    if (!st.isValid())
        return fail(QStringLiteral("version"));
    st.bindInt(1, rowid);
    if (!st.run())
        return fail(QStringLiteral("version"));
    ++mutations_;
    changes_.classes[cls.name].rows.insert(rowid);
    return true;
}

void RowWriter::bumpOwnersOf(const ClassInfo& cls, qint64 rowid, bool itemLeaves) {
    // Each list that can hold this class is checked in turn. The owner rows are gathered in their
    // own block, ending that statement before bumpRow runs others; a list whose statement fails to
    // prepare is skipped.
    for (const IncomingList& in : cls.incoming) {
        std::vector<qint64> owners;
        {
            Statement st = db_.prepare(in.list->sqlOwnersOf);
            if (!st.isValid())
                continue;
            st.bindInt(1, rowid);
            while (st.step())
                owners.push_back(st.intAt(0));
        }
        for (qint64 owner : owners) {
            bumpRow(*in.owner, owner);
            // Only a leaving item marks the owners' lists changed.
            if (itemLeaves)
                changes_.lists[in.list->table].insert(owner);
        }
    }
}

} // namespace store::detail
