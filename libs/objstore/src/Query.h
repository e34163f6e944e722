#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace store {
class ObjectSchema;
}

namespace store::detail {

class Statement;
struct ChangeInfo;
struct ClassInfo;
struct ListInfo;

// What a kind of query reads, without its values: the rows' class, where they come from, the
// filter and the sort, and the SQL made from them. Shapes are made once per core and reused by
// every query of that kind, with the statements they prepared.
struct QueryShape {
    enum class Source {
        All,     // every record of the class
        List,    // the items of one owner's list, in list order
        Backlink // the owners whose list holds one record
    };
    std::string key; // names the shape in its core's cache
    const ClassInfo* cls = nullptr;
    const ObjectSchema* schema = nullptr; // for reading records
    Source source = Source::All;
    const ListInfo* list = nullptr;
    std::string where; // ANDed filter over alias t, may be empty
    std::set<std::string> filterFields;
    int sortColumn = -1;
    bool ascending = true;
    // Further sort columns for rows equal in sortColumn, with their directions.
    std::vector<std::pair<int, bool>> thenBy;

    std::string sqlRows;  // _rowid, _v
    std::string sqlCount; // COUNT(*)
    std::string sqlFirst; // _rowid and every column of the first row (just _rowid when sorted)
    bool firstNeedsRead = false; // sqlFirst gives only the rowid
    mutable sqlite3_stmt* rowsStatement = nullptr;
    mutable sqlite3_stmt* countStatement = nullptr;
    mutable sqlite3_stmt* firstStatement = nullptr;

    // Makes the SQL; call once the description is complete.
    void finish();
};

// One query: a shape with its values (the anchor row of a list or backlink, the filter's
// arguments), or the reason it could not be made.
struct Query {
    std::shared_ptr<const QueryShape> shape;
    qint64 anchor = 0;
    std::vector<QVariant> params;
    QString error;

    void bind(Statement& st) const;
    // Whether `changes` may have added, removed or reordered rows of this result, so that it
    // must be read again; otherwise only the changed rows it holds need a look.
    bool mayReorder(const ChangeInfo& changes) const;
};

} // namespace store::detail
