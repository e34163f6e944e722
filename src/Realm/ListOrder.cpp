#include "Realm/ListOrder.h"

#include "Realm/RealmModels.h"

#include <algorithm>
#include <vector>

namespace {

template <class T>
OrderWrite moveAbove(const store::Results<T>& list, const QStringList& movedIds, int row) {
    std::optional<store::Realm> realm = openUserRealm();
    if (!realm)
        return OrderWrite::noUser;
    std::vector<T> records = list.records(0, list.size());
    const int count = static_cast<int>(records.size());
    if (row < 0 || row > count)
        return OrderWrite::notInList;

    // The list as it should read: the records above the gap that stay, the moved ones, the rest.
    std::vector<int> before;
    std::vector<int> moved;
    std::vector<int> after;
    for (int position = 0; position < count; ++position) {
        const T& record = records[static_cast<std::size_t>(position)];
        if (!record.id.isEmpty() && movedIds.contains(record.id))
            moved.push_back(position);
        else
            (position < row ? before : after).push_back(position);
    }
    if (moved.empty())
        return OrderWrite::notInList;
    std::vector<int> order = std::move(before);
    order.insert(order.end(), moved.begin(), moved.end());
    order.insert(order.end(), after.begin(), after.end());
    if (std::is_sorted(order.begin(), order.end()))
        return OrderWrite::unchanged;

    // Each place keeps its value; the record that now stands there takes it.
    std::vector<qint64> values;
    values.reserve(records.size());
    for (const T& record : records)
        values.push_back(record.index);
    std::sort(values.begin(), values.end());
    // Records that share a value (two machines reordered at once) stand in the order of their
    // ids whatever is written; each place from a tie on takes at least one more than the place
    // above it, so that the new order holds. Where the values leave a gap, the tie ends there.
    for (std::size_t place = 1; place < values.size(); ++place)
        values[place] = std::max(values[place], values[place - 1] + 1);
    std::vector<T*> changed;
    for (int place = 0; place < count; ++place) {
        T& record = records[static_cast<std::size_t>(order[static_cast<std::size_t>(place)])];
        const qint64 value = values[static_cast<std::size_t>(place)];
        if (record.index != value && record.isManaged() && !record.isInvalidated()) {
            record.index = value;
            changed.push_back(&record);
        }
    }
    if (changed.empty())
        return OrderWrite::unchanged;
    bool added = true;
    const bool committed = realm->write([&] {
        for (T* record : changed)
            added = realm->add(*record, store::UpdatePolicy::modified) && added;
    });
    return committed && added ? OrderWrite::written : OrderWrite::failed;
}

} // namespace

std::optional<store::Results<ClientItem>> clientsInDisplayOrder() {
    std::optional<store::Realm> realm = openUserRealm();
    if (!realm)
        return std::nullopt;
    return inDisplayOrder(realm->objects<ClientItem>());
}

OrderWrite moveRecordsAbove(const store::Results<ClientItem>& list, const QStringList& movedIds,
                            int row) {
    return moveAbove(list, movedIds, row);
}

OrderWrite moveRecordsAbove(const store::Results<TaskItem>& list, const QStringList& movedIds,
                            int row) {
    return moveAbove(list, movedIds, row);
}
