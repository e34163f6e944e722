#pragma once

#include "Realm/ClientItem.h"
#include "Realm/TaskItem.h"

#include <store/Results.h>

#include <QStringList>

#include <optional>

// The order of the client list and of a client's task list: `index` ascending. Two machines
// that reorder one list at the same time can leave two records with the same `index` after the
// merge; those sort by `id`, so every machine shows the same order.
template <class Records> auto inDisplayOrder(const Records& records) {
    return records.sorted(std::vector<store::SortDescriptor>{{QStringLiteral("index"), true},
                                                             {QStringLiteral("id"), true}});
}

// Every client of the user's database in display order; nullopt without a user or database.
[[nodiscard]] std::optional<store::Results<ClientItem>> clientsInDisplayOrder();

enum class OrderWrite {
    written,   // the new order is stored
    unchanged, // the records already stood there
    notInList, // none of the records is in the list (or `row` lies outside it)
    noUser,    // no sync user is logged in
    failed     // the write did not commit; the list keeps its old order
};

// Moves the records of `list` (a result in display order) whose ids are in `movedIds` so that
// they stand together, in their present order, above `row` of the list as it is now (`row` ==
// the list's size: at the end). Ids that are not in the list are ignored. Like a record dragged
// step by step past its neighbours, it only exchanges `index` values among the records of the
// list, so the set of values in use never changes and records outside the list (hidden by a
// filter) keep theirs; the exchanges are committed in one write transaction, so a crash or a
// sync never sees a half-moved list. Records of the list that share a value are the exception:
// they and those below them, up to the next gap between values, take distinct ascending values
// in the same write, since no exchange of equal values could move them.
[[nodiscard]] OrderWrite moveRecordsAbove(const store::Results<ClientItem>& list,
                                          const QStringList& movedIds, int row);
[[nodiscard]] OrderWrite moveRecordsAbove(const store::Results<TaskItem>& list,
                                          const QStringList& movedIds, int row);
