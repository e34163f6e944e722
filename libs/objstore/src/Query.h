#pragma once

#include <QString>
#include <QVariant>

#include <set>
#include <string>
#include <vector>

namespace store {
class ObjectSchema;
}

namespace store::detail {

class Statement;
struct ChangeInfo;
struct ClassInfo;
struct ListInfo;

// What a Results reads: its rows' class, where they come from, the filter and the sort, and the
// SQL made from them once.
struct Query {
    enum class Source {
        All,     // every record of the class
        List,    // the items of one owner's list, in list order
        Backlink // the owners whose list holds one record
    };
    const ClassInfo* cls = nullptr;
    const ObjectSchema* schema = nullptr; // for reading records
    Source source = Source::All;
    const ListInfo* list = nullptr;
    qint64 anchor = 0; // owner (List) or item (Backlink) row
    std::string where; // ANDed filter over alias t, may be empty
    std::vector<QVariant> params;
    std::set<std::string> filterFields;
    int sortColumn = -1;
    bool ascending = true;
    QString error;

    std::string sqlRows;  // _rowid, _v
    std::string sqlCount; // COUNT(*)
    std::string sqlFirst; // _rowid and every column of the first row

    // Makes the SQL; call once the description is complete.
    void finish();
    void bind(Statement& st) const;
    // Whether `changes` may have added, removed or reordered rows of this result, so that it
    // must be read again; otherwise only the changed rows it holds need a look.
    bool mayReorder(const ChangeInfo& changes) const;
};

} // namespace store::detail
