/*
 * Holds the record classes a database file describes and derives the SQL each one needs. Classes
 * arrive from the stored JSON (load) or from a C++ record schema (add, which also returns the
 * CREATE statements). Both paths go through addClass, which precomputes quoted names and statement
 * texts, and then linkLists, which rebuilds every class's incoming lists. description writes the
 * classes back in the order they were added, and mismatch compares a record schema with its stored
 * class.
 */
#include "StoredSchema.h"

#include "store/ObjectSchema.h"

namespace store::detail {

namespace {

// A type missing here is written as "linking objects", which typeFromName does not recognise, so
// load refuses it.
const std::pair<PropertyType, const char*> kTypeNames[] = {
    {PropertyType::String, "string"}, {PropertyType::Int, "int"},   {PropertyType::Bool, "bool"},
    {PropertyType::Date, "date"},     {PropertyType::List, "list"},
};

bool typeFromName(const std::string& name, PropertyType* type) {
    for (const auto& [t, n] : kTypeNames)
        if (name == n) {
            *type = t;
            return true;
        }
    return false;
}

// A String or Int primary key is UNIQUE with no default. Other strings default to '', and ints and
// bools to 0. Any other type, such as Date, becomes a nullable INTEGER.
std::string columnSql(const ColumnInfo& c, bool primary) {
    std::string sql = quoteIdentifier(c.name);
    switch (c.type) {
    case PropertyType::String:
        sql += primary ? " TEXT NOT NULL UNIQUE" : " TEXT NOT NULL DEFAULT ''";
        break;
    case PropertyType::Int:
        sql += primary ? " INTEGER NOT NULL UNIQUE" : " INTEGER NOT NULL DEFAULT 0";
        break;
    case PropertyType::Bool:
        sql += " INTEGER NOT NULL DEFAULT 0";
        break;
    default:
        sql += " INTEGER";
        break;
    }
    return sql;
}

ListInfo listOf(std::string name, std::string targetClass) {
    ListInfo list;
    list.name = std::move(name);
    list.targetClass = std::move(targetClass);
    return list;
}

// List properties become lists naming their target class, and scalars become columns in
// declaration order. Any other property is left out, which matches the shape load reads.
ClassInfo fromObjectSchema(const ObjectSchema& schema) {
    ClassInfo info;
    info.name = schema.className();
    info.primaryKey = schema.primaryKey();
    for (const Property& p : schema.properties()) {
        if (p.type == PropertyType::List)
            info.lists.push_back(listOf(p.name, p.targetSchema().className()));
        else if (p.isScalar())
            info.columns.push_back({p.name, p.type, p.optional, {}});
    }
    return info;
}

} // namespace

// Doubles each embedded quote, so a"b becomes "a""b".
std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

const char* propertyTypeName(PropertyType type) {
    for (const auto& [t, n] : kTypeNames)
        if (t == type)
            return n;
    return "linking objects";
}

// Returns -1 when the field is not a scalar column, as for a list; otherwise it returns the index
// shared by selectColumns and the parameters of sqlInsert.
int ClassInfo::columnIndex(const std::string& field) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == field)
            return static_cast<int>(i);
    return -1;
}

const ListInfo* ClassInfo::list(const std::string& field) const {
    for (const ListInfo& l : lists)
        if (l.name == field)
            return &l;
    return nullptr;
}

// Classes already present stay unchanged even if the description differs. JSON errors are caught
// below. On any false return *error is set, but classes added before the failure stay added.
bool StoredSchema::load(const nlohmann::json& description, QString* error) {
    try {
        for (const auto& c : description.at("classes")) {
            ClassInfo info;
            info.name = c.at("name").get<std::string>();
            if (find(info.name))
                continue; // known classes never change, and Querys point at them
            info.primaryKey = c.at("primaryKey").get<std::string>();
            for (const auto& p : c.at("properties")) {
                PropertyType type;
                if (!typeFromName(p.at("type").get<std::string>(), &type)) {
                    *error = QStringLiteral("unknown property type in the stored schema");
                    return false;
                }
                // "optional" defaults to false, matching description, which writes it only when
                // true.
                if (type == PropertyType::List)
                    info.lists.push_back(
                        listOf(p.at("name").get<std::string>(), p.at("target").get<std::string>()));
                else
                    info.columns.push_back(
                        {p.at("name").get<std::string>(), type, p.value("optional", false), {}});
            }
            addClass(std::move(info));
        }
    } catch (const nlohmann::json::exception& e) {
        *error = QStringLiteral("unreadable stored schema: ") + QString::fromUtf8(e.what());
        return false;
    }
    // This check runs only once all classes are in, so a list may target a class described later.
    // Classes known from before are checked too.
    for (const auto& [name, info] : classes_) {
        if (info.columnIndex(info.primaryKey) < 0) {
            *error = QStringLiteral("stored class without its primary key");
            return false;
        }
        for (const ListInfo& l : info.lists)
            if (!find(l.targetClass)) {
                *error = QStringLiteral("stored list of an unknown class");
                return false;
            }
    }
    linkLists();
    return true;
}

// Within a class the columns come before the lists, so a class whose properties were interleaved
// comes back with its lists last.
nlohmann::json StoredSchema::description() const {
    nlohmann::json classes = nlohmann::json::array();
    for (const std::string& name : order_) {
        const ClassInfo& info = classes_.at(name);
        nlohmann::json props = nlohmann::json::array();
        for (const ColumnInfo& c : info.columns) {
            nlohmann::json p = {{"name", c.name}, {"type", propertyTypeName(c.type)}};
            if (c.optional)
                p["optional"] = true;
            props.push_back(p);
        }
        for (const ListInfo& l : info.lists)
            props.push_back({{"name", l.name}, {"type", "list"}, {"target", l.targetClass}});
        classes.push_back({{"name", name}, {"primaryKey", info.primaryKey}, {"properties", props}});
    }
    return {{"classes", classes}};
}

const ClassInfo* StoredSchema::find(const std::string& className) const {
    auto found = classes_.find(className);
    return found == classes_.end() ? nullptr : &found->second;
}

// Also empty when no class of that name is stored. The comparison is positional: columns (a, b)
// stored and (b, a) wanted count as a mismatch.
QString StoredSchema::mismatch(const ObjectSchema& schema) const {
    const ClassInfo* stored = find(schema.className());
    if (!stored)
        return {};
    const ClassInfo wanted = fromObjectSchema(schema);
    bool same = stored->primaryKey == wanted.primaryKey &&
                stored->columns.size() == wanted.columns.size() &&
                stored->lists.size() == wanted.lists.size();
    for (std::size_t i = 0; same && i < wanted.columns.size(); ++i)
        same = stored->columns[i].name == wanted.columns[i].name &&
               stored->columns[i].type == wanted.columns[i].type &&
               stored->columns[i].optional == wanted.columns[i].optional;
    for (std::size_t i = 0; same && i < wanted.lists.size(); ++i)
        same = stored->lists[i].name == wanted.lists[i].name &&
               stored->lists[i].targetClass == wanted.lists[i].targetClass;
    if (same)
        return {};
    return QStringLiteral("class %1 is stored with other properties")
        .arg(QString::fromStdString(schema.className()));
}

// Registers the class at once but only returns the SQL; the file agrees with the schema only once
// the caller runs it.
std::string StoredSchema::add(const ObjectSchema& schema) {
    ClassInfo info = fromObjectSchema(schema);
    // _rowid is the key that list tables reference; _v starts at 1 and sqlBump raises it.
    std::string sql = "CREATE TABLE " + quoteIdentifier(info.name) +
                      " (\"_rowid\" INTEGER PRIMARY KEY, \"_v\" INTEGER NOT NULL DEFAULT 1";
    for (const ColumnInfo& c : info.columns)
        sql += ", " + columnSql(c, c.name == info.primaryKey);
    sql += ");\n";
    for (const ListInfo& l : info.lists) {
        const std::string table = quoteIdentifier(info.name + "." + l.name);
        const std::string indexBase = info.name + "." + l.name;
        // Deleting the owner row or the target row deletes the entry, and UNIQUE(owner, target)
        // lets a record appear only once per list.
        sql += "CREATE TABLE " + table + " (owner INTEGER NOT NULL REFERENCES " +
               quoteIdentifier(info.name) +
               "(\"_rowid\") ON DELETE CASCADE, position INTEGER NOT NULL, target INTEGER NOT "
               "NULL REFERENCES " +
               quoteIdentifier(l.targetClass) +
               "(\"_rowid\") ON DELETE CASCADE, UNIQUE(owner, target));\n";
        sql += "CREATE INDEX " + quoteIdentifier(indexBase + ".order") + " ON " + table +
               "(owner, position);\n";
        sql += "CREATE INDEX " + quoteIdentifier(indexBase + ".target") + " ON " + table +
               "(target);\n";
    }
    addClass(std::move(info));
    linkLists();
    return sql;
}

void StoredSchema::addClass(ClassInfo info) {
    info.table = quoteIdentifier(info.name);
    info.pkColumn = info.columnIndex(info.primaryKey);
    info.selectColumns.clear();
    for (ColumnInfo& c : info.columns) {
        c.quoted = "t." + quoteIdentifier(c.name);
        if (!info.selectColumns.empty())
            info.selectColumns += ", ";
        info.selectColumns += c.quoted;
    }
    info.selectByRowid =
        "SELECT " + info.selectColumns + " FROM " + info.table + " t WHERE t.\"_rowid\" = ?";
    // j.key is the index in the bound array, so rows map back to the requested rowids: binding
    // [7,3] gives key 0 for rowid 7 and key 1 for rowid 3.
    info.selectByRowids = "SELECT j.key, t.\"_rowid\", " + info.selectColumns +
                          " FROM json_each(?) j JOIN " + info.table +
                          " t ON t.\"_rowid\" = j.value";
    info.selectVersion = "SELECT \"_v\" FROM " + info.table + " WHERE \"_rowid\" = ?";
    const std::string pk = quoteIdentifier(info.primaryKey);
    info.sqlFindRowid = "SELECT \"_rowid\" FROM " + info.table + " WHERE " + pk + " = ?";
    info.sqlFindRow = "SELECT t.\"_rowid\", " + info.selectColumns + " FROM " + info.table +
                      " t WHERE t." + pk + " = ?";
    info.sqlPrimaryKey = "SELECT " + pk + " FROM " + info.table + " WHERE \"_rowid\" = ?";
    std::string names, marks;
    for (const ColumnInfo& c : info.columns) {
        names += (names.empty() ? "" : ", ") + quoteIdentifier(c.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    info.sqlInsert = "INSERT INTO " + info.table + " (" + names + ") VALUES (" + marks + ")";
    info.sqlDelete = "DELETE FROM " + info.table + " WHERE \"_rowid\" = ?";
    info.sqlBump = "UPDATE " + info.table + " SET \"_v\" = \"_v\" + 1 WHERE \"_rowid\" = ?";
    for (ListInfo& l : info.lists) {
        l.table = quoteIdentifier(info.name + "." + l.name);
        l.sqlTargets = "SELECT target FROM " + l.table + " WHERE owner = ? ORDER BY position";
        // Appends at the owner's highest position plus one, or 1 when the list is empty. A target
        // already in the list is moved to the end instead: with positions 1 and 2, re-appending
        // the one at 1 sets it to 3.
        l.sqlAppend = "INSERT INTO " + l.table +
                      " (owner, position, target) VALUES (?1, (SELECT IFNULL(MAX(position), 0) + 1 "
                      "FROM " +
                      l.table +
                      " WHERE owner = ?1), ?2) ON CONFLICT(owner, target) DO UPDATE SET position = "
                      "excluded.position";
        l.sqlRemove = "DELETE FROM " + l.table + " WHERE owner = ? AND target = ?";
        l.sqlOwnersOf = "SELECT owner FROM " + l.table + " WHERE target = ?";
    }
    // order_ keeps insertion order, since classes_ is sorted by name.
    order_.push_back(info.name);
    // The name is copied first because info is moved in the same call that takes the key.
    const std::string name = info.name;
    classes_.insert_or_assign(name, std::move(info));
}

// Rebuilds from scratch after each add or load. The pointers address map nodes, which insertion
// does not move, and the owners' list vectors. Lists whose target class is unknown are skipped.
void StoredSchema::linkLists() {
    for (auto& [name, info] : classes_)
        info.incoming.clear();
    for (auto& [name, owner] : classes_)
        for (const ListInfo& l : owner.lists) {
            auto target = classes_.find(l.targetClass);
            if (target != classes_.end())
                target->second.incoming.push_back({&owner, &l});
        }
}

} // namespace store::detail
