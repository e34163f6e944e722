/*
 * Applies a JSON array of sync instructions inside one write transaction. applyRemoteChanges opens
 * the write and feeds each instruction to an Applier, which dispatches on "op" to create/set,
 * delete, list_append/list_remove or superseded and writes through the core's RowWriter. It then
 * stores the sync metadata rows and commits. Create and set also note, per field, which write the
 * value came from and which writes it replaces, so later conflicts can be judged. An instruction
 * refused before it changed anything can be skipped and described in `refused`; any other failure
 * rolls the whole transaction back.
 */
#include "RemoteApplier.h"

#include "RealmCore.h"
#include "SqlValue.h"

#include "store/Changeset.h"

#include <sqlite3.h>

#include <string_view>

namespace store::detail {

namespace {

// Holds only the core and its writer for one applyRemoteChanges call, so instructions share
// nothing but the database.
class Applier {
public:
    explicit Applier(RealmCore& core) : core_(core), writer_(core.writer()) {}

    // Empty when applied (or rightly ignored), else why not.
    QString apply(const nlohmann::json& op) {
        // Shape checks come before any lookup. A malformed instruction is refused without writing,
        // so it qualifies to be skipped into `refused`.
        if (!op.is_object() || !op.contains("op") || !op["op"].is_string() ||
            !op.contains("class") || !op["class"].is_string() || !op.contains("pk"))
            return QStringLiteral("an instruction needs \"op\", \"class\" and \"pk\"");
        const std::string kind = op["op"].get<std::string>();
        const ClassInfo* cls = core_.classInfo(op["class"].get<std::string>());
        if (!cls)
            return QStringLiteral("unknown class %1")
                .arg(QString::fromStdString(op["class"].get<std::string>()));
        const ColumnInfo& pkColumn = cls->columns[std::size_t(cls->pkColumn)];
        // The key is converted to the primary key column's type and may not be null (optional is
        // false).
        const std::optional<QVariant> pk = jsonToSql(pkColumn.type, false, op["pk"]);
        if (!pk)
            return QStringLiteral("a primary key of the wrong type");
        if (kind == "create" || kind == "set")
            return write(*cls, *pk, op, kind == "create");
        // Deleting a key with no row here succeeds silently, since the record is already gone.
        if (kind == "delete") {
            const std::optional<qint64> rowid = writer_.findRowid(*cls, *pk);
            if (rowid && !writer_.remove(*cls, *rowid))
                return writer_.lastError();
            return {};
        }
        if (kind == "list_append" || kind == "list_remove")
            return listChange(*cls, *pk, op, kind == "list_append");
        if (kind == "superseded")
            return noteSuperseded(*cls, op);
        return QStringLiteral("unknown instruction %1").arg(QString::fromStdString(kind));
    }

private:
    QString write(const ClassInfo& cls, const QVariant& pk, const nlohmann::json& op, bool create) {
        if (!op.contains("fields") || !op["fields"].is_object())
            return QStringLiteral("\"fields\" must be an object");
        std::vector<int> columns;
        std::vector<QVariant> values;
        // Every field is resolved and converted before anything is written, so an unknown field or
        // a wrong type refuses the whole instruction without partial writes.
        for (const auto& [name, value] : op["fields"].items()) {
            const int col = cls.columnIndex(name);
            if (col < 0)
                return QStringLiteral("unknown field %1 of %2")
                    .arg(QString::fromStdString(name), QString::fromStdString(cls.name));
            const ColumnInfo& column = cls.columns[std::size_t(col)];
            const std::optional<QVariant> sql = jsonToSql(column.type, column.optional, value);
            if (!sql)
                return QStringLiteral("a value of the wrong type for %1")
                    .arg(QString::fromStdString(name));
            // A field that names the primary key column must equal the instruction's "pk".
            if (col == cls.pkColumn && !sameSql(*sql, pk))
                return QStringLiteral("the primary key cannot change");
            columns.push_back(col);
            values.push_back(*sql);
        }
        std::vector<QVariant> current;
        // An existing row gets only its changed columns written, whether the op is "create" or
        // "set"; the origins are noted either way.
        if (const std::optional<qint64> rowid = writer_.findRow(cls, pk, current)) {
            if (!writer_.update(cls, *rowid, current, columns, values))
                return writer_.lastError();
            return noteOrigins(cls, op);
        }
        if (!create)
            return {}; // the record was deleted here: nothing to set
        // A new row starts from defaults and is then overwritten: optional columns null, string
        // columns empty, all others 0. For example, fields {"name":"x"} on a class with an int pk
        // "id" and a non-optional int "count" insert id=pk, name="x", count=0.
        std::vector<QVariant> row;
        for (const ColumnInfo& column : cls.columns)
            row.push_back(column.optional                       ? QVariant()
                          : column.type == PropertyType::String ? QVariant(QString())
                                                                : QVariant(qint64(0)));
        row[std::size_t(cls.pkColumn)] = pk;
        for (std::size_t i = 0; i < columns.size(); ++i)
            row[std::size_t(columns[i])] = values[i];
        if (!writer_.insert(cls, row))
            return writer_.lastError();
        return noteOrigins(cls, op);
    }

    // The change each written field's value comes from: the one named for it in "origins" (a
    // value sent again under another id), else the changeset that carries it ("by"), else
    // unknown. A value sent again is not taken for newer than the one it replaces here, except
    // where it names that write among those it replaces ("replaces": {field: "<origin> ..."}):
    // the writes it names are older than the value held from now on.
    QString noteOrigins(const ClassInfo& cls, const nlohmann::json& op) {
        // A null JSON stands in for absent or non-object keys, so the is_object checks below fail
        // for them.
        const nlohmann::json none;
        const nlohmann::json& by = op.contains("by") ? op["by"] : none;
        const nlohmann::json& origins =
            op.contains("origins") && op["origins"].is_object() ? op["origins"] : none;
        const nlohmann::json& replaces =
            op.contains("replaces") && op["replaces"].is_object() ? op["replaces"] : none;
        // The pk is taken as text: a string key as it is, any other key as its JSON dump.
        const std::string pk = RowWriter::keyText(op["pk"]);
        for (const auto& [field, value] : op["fields"].items()) {
            const bool sentAgain = origins.is_object() && origins.contains(field);
            if (replaces.is_object() && replaces.contains(field) && replaces[field].is_string()) {
                std::string_view list = replaces[field].get_ref<const std::string&>();
                // Space-separated origins, for example "a b", are noted one at a time: first "a",
                // then "b". With no space left, substr takes the rest and the view is emptied.
                while (!list.empty()) {
                    const auto space = list.find(' ');
                    if (QString error = noteReplaced(cls.name, pk, field,
                                                     nlohmann::json(list.substr(0, space)));
                        !error.isEmpty())
                        return error;
                    list.remove_prefix(space == std::string_view::npos ? list.size() : space + 1);
                }
            }
            // Every field of the instruction is noted, including the primary key when it is
            // listed. The final flag passed is true only for values not sent again.
            if (!core_.setFieldOrigin(cls.name, pk, field,
                                      parseOrigin(sentAgain ? origins[field] : by), !sentAgain))
                return core_.db().lastError();
        }
        return {};
    }

    // Notes that this copy's value of the field is newer than the write `text` names.
    QString noteReplaced(const std::string& className, const std::string& pk,
                         const std::string& field, const nlohmann::json& text) {
        // An origin text that cannot be parsed is skipped without error.
        const auto origin = parseOrigin(text);
        if (!origin)
            return {};
        // INSERT OR IGNORE makes repeating the same note harmless.
        Statement st = core_.db().prepare("INSERT OR IGNORE INTO _field_replaced (class, pk, "
                                          "field, client, seq) VALUES (?, ?, ?, ?, ?)");
        if (!st.isValid())
            return core_.db().lastError();
        st.bindText(1, className);
        st.bindText(2, pk);
        st.bindText(3, field);
        st.bindText(4, origin->first);
        st.bindInt(5, origin->second);
        return st.run() ? QString() : core_.db().lastError();
    }

    // The writes a pending local change hid as they came ({"origins": {field: origin}}): this
    // copy's value is newer than each.
    QString noteSuperseded(const ClassInfo& cls, const nlohmann::json& op) {
        if (!op.contains("origins") || !op["origins"].is_object())
            return QStringLiteral("\"origins\" must be an object");
        // Touches no record row: it only notes, for each field, that the local value is newer than
        // the named write.
        for (const auto& [field, text] : op["origins"].items())
            if (QString error = noteReplaced(cls.name, RowWriter::keyText(op["pk"]), field, text);
                !error.isEmpty())
                return error;
        return {};
    }

    QString listChange(const ClassInfo& owner, const QVariant& pk, const nlohmann::json& op,
                       bool append) {
        if (!op.contains("prop") || !op["prop"].is_string() || !op.contains("target"))
            return QStringLiteral("a list instruction needs \"prop\" and \"target\"");
        const ListInfo* list = owner.list(op["prop"].get<std::string>());
        if (!list)
            return QStringLiteral("unknown list %1")
                .arg(QString::fromStdString(op["prop"].get<std::string>()));
        const ClassInfo* item = core_.classInfo(list->targetClass);
        if (!item)
            return QStringLiteral("unknown class %1")
                .arg(QString::fromStdString(list->targetClass));
        // The target key is converted to the target class's primary key type, without null.
        const std::optional<QVariant> targetPk =
            jsonToSql(item->columns[std::size_t(item->pkColumn)].type, false, op["target"]);
        if (!targetPk)
            return QStringLiteral("a target key of the wrong type");
        const std::optional<qint64> ownerRow = writer_.findRowid(owner, pk);
        const std::optional<qint64> targetRow = writer_.findRowid(*item, *targetPk);
        if (!ownerRow || !targetRow)
            return {}; // one side was deleted here: the instruction has nothing to act on
        // Both the owner and the target are looked up by key, so rowids never travel in
        // instructions.
        const bool ok = append ? writer_.listAppend(owner, *list, *item, *ownerRow, *targetRow)
                               : writer_.listRemove(owner, *list, *item, *ownerRow, *targetRow);
        return ok ? QString() : writer_.lastError();
    }

    RealmCore& core_;
    RowWriter& writer_;
};

} // namespace

bool applyRemoteChanges(RealmCore& core, const nlohmann::json& ops,
                        const std::map<std::string, std::string>& metaUpdates, bool record,
                        std::vector<QString>* refused) {
    if (!ops.is_array()) {
        core.setError(QStringLiteral("remote changes must be a JSON array"));
        return false;
    }
    // With `record`, the writer keeps these changes as one local changeset for upload.
    if (!core.beginWrite(record))
        return false;
    Applier applier(core);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // The mutation counter is compared across the call to tell whether a refused instruction
        // wrote anything.
        const quint64 before = core.writer().mutations();
        const QString error = applier.apply(ops[i]);
        // Refused before it wrote anything, in a transaction still open: leaving it out leaves
        // the others whole.
        if (!error.isEmpty() && refused && core.writer().mutations() == before &&
            !core.writeFailed() && !sqlite3_get_autocommit(core.db().handle())) {
            // Instructions are numbered from 1 in messages.
            refused->push_back(QStringLiteral("instruction %1 (%2): %3")
                                   .arg(i + 1)
                                   .arg(QString::fromStdString(ops[i].dump()), error));
            continue;
        }
        // Any other failure undoes every instruction applied so far.
        if (!error.isEmpty()) {
            core.rollbackWrite();
            core.setError(QStringLiteral("remote instruction %1: %2").arg(i + 1).arg(error));
            return false;
        }
    }
    // Metadata is upserted in the same transaction, so it commits only together with the data it
    // describes.
    for (const auto& [key, value] : metaUpdates) {
        Statement st =
            core.db().prepare("INSERT OR REPLACE INTO _syncmeta (key, value) VALUES (?, ?)");
        // The comma expression binds both values and then runs; any failure rolls back with the
        // database's error.
        if (!st.isValid() || (st.bindText(1, key), st.bindText(2, value), !st.run())) {
            const QString error = core.db().lastError();
            core.rollbackWrite();
            core.setError(error);
            return false;
        }
    }
    // The call's result is the commit's result.
    return core.commitWrite();
}

} // namespace store::detail
