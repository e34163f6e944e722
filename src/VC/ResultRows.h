#pragma once

#include <store/Results.h>

#include <QString>

#include <cstddef>
#include <optional>

// True when the shown list is there and `row` is one of its rows.
template <class Record>
bool holdsRow(const std::optional<store::Results<Record>>& results, int row) {
    return results && row >= 0 && static_cast<std::size_t>(row) < results->size();
}

// The row of the record with `id` in the shown list, or -1 when the list is not there or does not
// hold it. Rows follow the list's own order, so a row found here is the row the table draws.
template <class Record>
int rowOfId(const std::optional<store::Results<Record>>& results, const QString& id) {
    if (id.isEmpty() || !results)
        return -1;
    int row = 0;
    for (const Record& record : *results) {
        if (record.id == id)
            return row;
        ++row;
    }
    return -1;
}
