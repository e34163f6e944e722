/*
 * Keeps row heights together with a prefix-sum array tops_, in which tops_[i] is the top of row i
 * and tops_[count] is the total. Every mutation only marks the sums stale. The next top() call
 * rebuilds them in one linear pass, so a batch of edits costs one rebuild.
 */
#include "appkit/RowHeights.h"

#include <algorithm>

namespace appkit {

void RowHeights::reset(std::vector<int> heights) {
    heights_ = std::move(heights);
    stale_ = true;
}

void RowHeights::setHeight(int row, int height) {
    heights_[static_cast<size_t>(row)] = height;
    stale_ = true;
}

void RowHeights::insert(int row, int height) {
    heights_.insert(heights_.begin() + row, height);
    stale_ = true;
}

void RowHeights::remove(int row) {
    heights_.erase(heights_.begin() + row);
    stale_ = true;
}

qint64 RowHeights::top(int row) const {
    if (stale_)
        rebuildSums();
    return tops_[static_cast<size_t>(row)];
}

int RowHeights::rowAt(qint64 y) const {
    // total() goes through top(), so this check also rebuilds stale sums before the search below
    // reads tops_.
    if (y < 0 || y >= total())
        return -1;
    // The last row whose top is at or above y; rows of height 0 are never found.
    auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    // Example: heights 10, 0, 5 give tops 0, 10, 10, 15. For y = 10, upper_bound stops at index 3,
    // so the result is row 2, and the empty row 1 is skipped.
    return static_cast<int>(after - tops_.begin()) - 1;
}

void RowHeights::rebuildSums() const {
    tops_.resize(heights_.size() + 1);
    tops_[0] = 0;
    for (size_t i = 0; i < heights_.size(); ++i)
        tops_[i + 1] = tops_[i] + std::max(0, heights_[i]);
    stale_ = false;
}

} // namespace appkit
