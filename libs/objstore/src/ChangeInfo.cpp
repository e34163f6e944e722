/*
 * Merges another commit's changes into this one for combined reporting: flags are or-ed, and the
 * field, row and list-owner sets are united.
 */
#include "ChangeInfo.h"

namespace store::detail {

void ChangeInfo::merge(const ChangeInfo& other) {
    unknown = unknown || other.unknown;
    for (const auto& [name, change] : other.classes) {
        // A class new to this side gets an empty entry first, through operator[].
        ClassChange& mine = classes[name];
        mine.insertedOrDeleted = mine.insertedOrDeleted || change.insertedOrDeleted;
        mine.fields.insert(change.fields.begin(), change.fields.end());
        mine.rows.insert(change.rows.begin(), change.rows.end());
    }
    for (const auto& [table, owners] : other.lists)
        lists[table].insert(owners.begin(), owners.end());
}

} // namespace store::detail
