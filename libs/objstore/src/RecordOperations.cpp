/*
 * Adds, updates and deletes typed records through the core's RowWriter, and every change first
 * checks that a write transaction is open. addRecord turns the scalar properties into SQL values
 * and inserts a row, or updates the row with the same primary key. It then makes each list
 * property's stored entries match the record's list, adding unmanaged items recursively and
 * resolving items already in this file with rowOf. Only after all of that does it bind the record
 * to the core and row. rowOf finds a record's row from its own binding or by primary key, and can
 * add the record first. Failures set the core's error and return false or nullopt.
 */
#include "RecordOperations.h"

#include "ObjectAccess.h"
#include "RealmCore.h"
#include "SqlValue.h"

#include <algorithm>

namespace store::detail {

namespace {

// True when the record is bound to this core, or to another core opened on the same file path, so
// a record read through a second handle on the file still counts as local.
bool managedHere(RealmCore& core, const Object& record) {
    const RealmCore* owner = ObjectAccess::core(record);
    return owner && (owner == &core || owner->path() == core.path());
}

// Stores the message as the core's error and returns false, so callers can end with a single
// `return failWith(...)`.
bool failWith(RealmCore& core, const QString& error) {
    core.setError(error);
    return false;
}

// Makes the stored list equal to `targets` with as few list instructions as possible.
bool replaceList(RealmCore& core, const ClassInfo& owner, const ListInfo& list,
                 const ClassInfo& item, qint64 ownerRowid, const std::vector<qint64>& targets) {
    RowWriter& writer = core.writer();
    const std::vector<qint64> current = writer.listTargets(list, ownerRowid);
    // Length of the common prefix. For example, current [1,2,3] and targets [1,2,4] give keep 2; 3
    // is then removed and 4 appended.
    std::size_t keep = 0;
    while (keep < current.size() && keep < targets.size() && current[keep] == targets[keep])
        ++keep;
    // Identical lists need no writes and produce no list instructions.
    if (keep == current.size() && keep == targets.size())
        return true;
    // Past the prefix, only entries that appear nowhere in targets are removed; all targets past
    // the prefix are then appended in order.
    for (std::size_t i = keep; i < current.size(); ++i)
        if (std::find(targets.begin(), targets.end(), current[i]) == targets.end() &&
            !writer.listRemove(owner, list, item, ownerRowid, current[i]))
            return failWith(core, writer.lastError());
    for (std::size_t i = keep; i < targets.size(); ++i)
        if (!writer.listAppend(owner, list, item, ownerRowid, targets[i]))
            return failWith(core, writer.lastError());
    return true;
}

} // namespace

// Every mutator in this file calls this first, so nothing is written outside a transaction.
bool requireWrite(RealmCore& core) {
    if (core.inWrite())
        return true;
    return failWith(core, QStringLiteral("records can only be changed inside a write transaction"));
}

std::optional<qint64> rowOf(RealmCore& core, const ObjectSchema& schema, Object& record,
                            bool addMissing) {
    const ClassInfo* cls = core.classFor(schema);
    if (!cls)
        return std::nullopt;
    RowWriter& writer = core.writer();
    // A record already bound to this file under this very schema object uses its stored rowid. A
    // null primary key read back for that rowid means the row has been deleted since.
    if (managedHere(core, record) && ObjectAccess::schema(record) == &schema) {
        const qint64 rowid = ObjectAccess::rowid(record);
        if (!writer.primaryKey(*cls, rowid).isNull())
            return rowid;
        failWith(core, QStringLiteral("the %1 was deleted").arg(QString::fromStdString(cls->name)));
        return std::nullopt;
    }
    // Otherwise the primary key property's value is converted to SQL and looked up in the class
    // table.
    const Property* pk = schema.property(schema.primaryKey());
    if (auto rowid = writer.findRowid(*cls, memberToSql(pk->type, pk->get(record))))
        return rowid;
    if (!addMissing) {
        failWith(
            core,
            QStringLiteral("no %1 with that primary key").arg(QString::fromStdString(cls->name)));
        return std::nullopt;
    }
    // Adding uses UpdatePolicy::error, and success binds the record, so its rowid can then be read
    // from it. This path does not check for a write transaction itself, but addRecord does.
    if (!addRecord(core, schema, record, UpdatePolicy::error))
        return std::nullopt;
    return ObjectAccess::rowid(record);
}

bool addRecord(RealmCore& core, const ObjectSchema& schema, Object& record, UpdatePolicy policy) {
    if (!requireWrite(core))
        return false;
    const ClassInfo* cls = core.classFor(schema);
    if (!cls)
        return false;
    RowWriter& writer = core.writer();

    // Values follow the schema's scalar property order. cls->pkColumn indexes this vector, so that
    // order must match the class's columns.
    std::vector<QVariant> values;
    values.reserve(cls->columns.size());
    for (const Property& p : schema.properties())
        if (p.isScalar())
            values.push_back(memberToSql(p.type, p.get(record)));
    const QVariant& pk = values[std::size_t(cls->pkColumn)];

    std::vector<QVariant> current;
    // findRow fills `current` with the stored values, and update uses them to write only the
    // columns that changed.
    std::optional<qint64> rowid = writer.findRow(*cls, pk, current);
    if (rowid) {
        // UpdatePolicy::error refuses an existing key; any other policy overwrites the stored row.
        if (policy == UpdatePolicy::error)
            return failWith(core, QStringLiteral("a %1 with primary key \"%2\" exists already")
                                      .arg(QString::fromStdString(cls->name), pk.toString()));
        // Every column is offered, for example [0,1,2] for three columns; RowWriter::update skips
        // those whose value is unchanged.
        std::vector<int> columns(values.size());
        for (int i = 0; i < int(columns.size()); ++i)
            columns[std::size_t(i)] = i;
        if (!writer.update(*cls, *rowid, current, columns, values))
            return failWith(core, writer.lastError());
    } else {
        rowid = writer.insert(*cls, values);
        if (!rowid)
            return failWith(core, writer.lastError());
    }

    // Lists are handled after the row exists, because list entries need the owner's rowid.
    for (const Property& p : schema.properties()) {
        if (p.type != PropertyType::List)
            continue;
        ListBase& list = p.list(record);
        const ObjectAccess::ListHandle handle = ObjectAccess::handle(list);
        // Skip when the list is already this row's own stored list: same property, same owner row,
        // same file.
        if (handle.core && handle.property == &p && handle.ownerRowid == *rowid &&
            handle.core->path() == core.path())
            continue; // the record's own stored list stays as it is
        const ObjectSchema& itemSchema = p.targetSchema();
        const ClassInfo* itemCls = core.classFor(itemSchema);
        const ListInfo* listInfo = cls->list(p.name);
        if (!itemCls || !listInfo)
            return false;
        std::vector<qint64> targets;
        // A stored list of another row in the same file is copied by its target rowids.
        if (handle.core) {
            if (handle.core->path() != core.path())
                return failWith(core, QStringLiteral("a list of another database cannot be added"));
            targets = writer.listTargets(*listInfo, handle.ownerRowid);
        } else {
            // Items of an unmanaged list that are already in this file are looked up without
            // adding. Other items are added recursively with the same policy, which binds them so
            // their rowids can be read.
            for (std::size_t i = 0; i < ObjectAccess::unmanagedCount(list); ++i) {
                Object& item = ObjectAccess::unmanagedAt(list, i);
                if (managedHere(core, item)) {
                    auto itemRow = rowOf(core, itemSchema, item, false);
                    if (!itemRow)
                        return false;
                    targets.push_back(*itemRow);
                } else {
                    if (!addRecord(core, itemSchema, item, policy))
                        return false;
                    targets.push_back(ObjectAccess::rowid(item));
                }
            }
        }
        if (!replaceList(core, *cls, *listInfo, *itemCls, *rowid, targets))
            return false;
    }
    // Any earlier failure returns before this call, so the record stays unbound in that case.
    ObjectAccess::manage(record, core.shared_from_this(), schema, *rowid);
    return true;
}

bool removeRecord(RealmCore& core, const ObjectSchema& schema, const Object& record) {
    if (!requireWrite(core))
        return false;
    // Only records bound to this file, directly or through another core on the same path, can be
    // deleted here.
    if (!managedHere(core, record))
        return failWith(core, QStringLiteral("only a record of this database can be deleted"));
    const ClassInfo* cls = core.classFor(schema);
    if (!cls)
        return false;
    // RowWriter::remove also fails when the row is already gone.
    if (!core.writer().remove(*cls, ObjectAccess::rowid(record)))
        return failWith(core, core.writer().lastError());
    return true;
}

} // namespace store::detail
