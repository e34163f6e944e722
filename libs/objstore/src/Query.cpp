/*
 * Turns a query shape into SQL, binds one query's values to it, and decides whether a batch of
 * changes can have changed which rows the query returns or their order. finish() builds a
 * FROM/WHERE clause from the source and filter, and an ORDER BY from the sort keys plus a
 * tie-breaker. From these it makes three statements: rows, count and first. bind() fills the
 * placeholders in the order finish() put them into the text: the anchor first for a list or
 * backlink, then the filter's arguments. mayReorder() checks a ChangeInfo against the shape's list
 * table, class, sort columns and filter fields.
 */
#include "Query.h"

#include "ChangeInfo.h"
#include "SqliteConnection.h"
#include "StoredSchema.h"

namespace store::detail {

// For a List shape with a filter, sqlRows comes out as: SELECT t."_rowid", t."_v" FROM <list> l
// JOIN <class> t ON t."_rowid" = l.target WHERE l.owner = ? AND <where> ORDER BY <sort> ASC,
// l.position. The anchor's ? comes before every filter ?, and bind() depends on that.
void QueryShape::finish() {
    std::string from;
    // Ending every ORDER BY with a unique key gives rows that are equal in every sort column a
    // fixed order, so two reads of an unchanged result list them identically.
    std::string tieBreak = "t.\"_rowid\"";
    std::string conditions;
    switch (source) {
    case Source::All:
        from = " FROM " + cls->table + " t";
        break;
    case Source::List:
        from = " FROM " + list->table + " l JOIN " + cls->table + " t ON t.\"_rowid\" = l.target";
        conditions = "l.owner = ?";
        // Ordering by position keeps the owner's list order, and it still breaks ties when a sort
        // column is set.
        tieBreak = "l.position";
        break;
    case Source::Backlink:
        // A backlink joins on the owner side and filters on the target, so the result is the
        // owners whose list holds the anchor record.
        from = " FROM " + list->table + " l JOIN " + cls->table + " t ON t.\"_rowid\" = l.owner";
        conditions = "l.target = ?";
        break;
    }
    // The filter is ANDed after the source condition, so its placeholders follow the anchor's.
    if (!where.empty())
        conditions += (conditions.empty() ? "" : " AND ") + where;
    if (!conditions.empty())
        from += " WHERE " + conditions;
    std::string order = " ORDER BY ";
    if (sortColumn >= 0)
        order += cls->columns[std::size_t(sortColumn)].quoted + (ascending ? " ASC, " : " DESC, ");
    for (const auto& [column, up] : thenBy)
        order += cls->columns[std::size_t(column)].quoted + (up ? " ASC, " : " DESC, ");
    order += tieBreak;
    sqlRows = "SELECT t.\"_rowid\", t.\"_v\"" + from + order;
    // The count uses the same FROM and WHERE but no ORDER BY, since order does not change a count.
    sqlCount = "SELECT COUNT(*)" + from;
    // A sort makes SQLite carry every selected column of every row into its sorter; sorting
    // rowids alone and reading the one row afterwards is much cheaper on a large class.
    firstNeedsRead = sortColumn >= 0;
    sqlFirst = "SELECT t.\"_rowid\"" +
               (firstNeedsRead ? std::string() : ", " + cls->selectColumns) + from + order +
               " LIMIT 1";
}

// Placeholders are numbered from 1. The anchor is bound only for List and Backlink, which are the
// two sources whose condition finish() gives a ?.
void Query::bind(Statement& st) const {
    int pos = 1;
    if (shape->source != QueryShape::Source::All)
        st.bindInt(pos++, anchor);
    for (const QVariant& value : params)
        st.bind(pos++, value);
}

// The checks run from the cheapest to the broadest: an unknown change always answers yes, then
// list changes, then inserts or deletes of the class, then writes to any sort or filter field.
// Writes to other fields keep membership and order, so only the changed rows need a new version.
bool Query::mayReorder(const ChangeInfo& changes) const {
    if (changes.unknown)
        return true;
    const QueryShape& q = *shape;
    using Source = QueryShape::Source;
    if (q.list) {
        // A Backlink may gain or lose owners through any change to its list table. A List changes
        // only when the changed owners of that table include the anchor.
        auto found = changes.lists.find(q.list->table);
        if (found != changes.lists.end() &&
            (q.source == Source::Backlink || found->second.count(anchor)))
            return true;
    }
    auto cls_change = changes.classes.find(q.cls->name);
    if (cls_change == changes.classes.end())
        return false;
    // A new or deleted item enters or leaves a list only through a list change (noted above).
    if (cls_change->second.insertedOrDeleted && q.source != Source::List)
        return true;
    // A written sort field may move a row, and a written filter field may bring a row in or drop
    // it.
    const std::set<std::string>& written = cls_change->second.fields;
    if (q.sortColumn >= 0 && written.count(q.cls->columns[std::size_t(q.sortColumn)].name))
        return true;
    for (const auto& key : q.thenBy)
        if (written.count(q.cls->columns[std::size_t(key.first)].name))
            return true;
    for (const std::string& field : q.filterFields)
        if (written.count(field))
            return true;
    return false;
}

} // namespace store::detail
