#pragma once

#include <store/Results.h>

#include <cstddef>
#include <optional>

// True when the shown list is there and `row` is one of its rows.
template <class Record>
bool holdsRow(const std::optional<store::Results<Record>>& results, int row) {
    return results && row >= 0 && static_cast<std::size_t>(row) < results->size();
}
