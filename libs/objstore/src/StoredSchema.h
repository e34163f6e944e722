#pragma once

#include "store/Property.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace store {
class ObjectSchema;
}

namespace store::detail {

struct ColumnInfo {
    std::string name;
    PropertyType type = PropertyType::String;
    bool optional = false;
    std::string quoted; // t."name"
};

struct ListInfo {
    std::string name;
    std::string targetClass;
    std::string table; // quoted "<Class>.<name>"
    // The statements on the list table (owner, target as parameters).
    std::string sqlTargets, sqlAppend, sqlRemove, sqlOwnersOf;
};

struct ClassInfo;

// A list of another class (or of this one) whose items are records of this class.
struct IncomingList {
    const ClassInfo* owner = nullptr;
    const ListInfo* list = nullptr;
};

struct ClassInfo {
    std::string name;
    std::string primaryKey;
    std::vector<ColumnInfo> columns; // scalar properties in declaration order
    std::vector<ListInfo> lists;
    std::vector<IncomingList> incoming;
    int pkColumn = 0;
    std::string table;         // quoted class name
    std::string selectColumns; // t."a", t."b", ... in column order
    std::string selectByRowid; // SELECT selectColumns FROM table t WHERE t."_rowid" = ?
    // SELECT position, t."_rowid", selectColumns for the rowids of a JSON array (bound as text)
    std::string selectByRowids;
    std::string selectVersion; // SELECT "_v" FROM table WHERE "_rowid" = ?
    // The statements on single rows, by primary key or rowid.
    std::string sqlFindRowid, sqlFindRow, sqlPrimaryKey, sqlInsert, sqlDelete, sqlBump;

    int columnIndex(const std::string& field) const;
    const ListInfo* list(const std::string& field) const;
};

// The record classes stored in one file, as the file describes them (in _meta), so that a file
// can be opened and synchronised without the C++ record types at hand.
class StoredSchema {
public:
    // Adds the classes of a stored description that are not known yet.
    bool load(const nlohmann::json& description, QString* error);
    nlohmann::json description() const;

    const ClassInfo* find(const std::string& className) const;
    // Every stored class's name, in the order the file describes them.
    const std::vector<std::string>& classNames() const { return order_; }
    // Compares a record type with the stored class of the same name: empty when they agree.
    QString mismatch(const ObjectSchema& schema) const;
    // Adds a class that the file does not hold yet; returns the SQL that creates its tables.
    std::string add(const ObjectSchema& schema);

private:
    void addClass(ClassInfo info);
    void linkLists();

    std::map<std::string, ClassInfo> classes_;
    std::vector<std::string> order_;
};

std::string quoteIdentifier(const std::string& name);
const char* propertyTypeName(PropertyType type);

} // namespace store::detail
