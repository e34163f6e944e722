#pragma once

#include "store/CollectionChange.h"

#include <QtGlobal>

#include <vector>

namespace store::detail {

// One row of an observed result: which record, and its version when it was read.
struct RowEntry {
    qint64 rowid = 0;
    qint64 version = 0;
};

// The change from `before` to `after`. Rows common to both keep their place when they lie on a
// longest increasing subsequence of their old positions; the others count as moved (deleted at
// the old position, inserted at the new), so that swapping two neighbours costs one deletion and
// one insertion. Rows kept in place whose version changed are modifications.
CollectionChange diffRows(const std::vector<RowEntry>& before, const std::vector<RowEntry>& after);

} // namespace store::detail
