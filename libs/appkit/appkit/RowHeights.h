#pragma once

#include <QtGlobal>

#include <vector>

namespace appkit {

// The heights of a table's rows with their running sums, so that the row at a scroll offset is
// found by binary search and a long table of rows of different heights is laid out without
// visiting every row. The sums are rebuilt lazily after a batch of changes.
class RowHeights {
public:
    void reset(std::vector<int> heights);
    int count() const { return static_cast<int>(heights_.size()); }
    int height(int row) const { return heights_[static_cast<size_t>(row)]; }
    void setHeight(int row, int height);
    void insert(int row, int height);
    void remove(int row);

    // Top edge of `row`, for 0 <= row <= count(); top(count()) is the total height.
    qint64 top(int row) const;
    qint64 total() const { return top(count()); }
    // The row whose span holds `y`; -1 above the first row or below the last.
    int rowAt(qint64 y) const;

private:
    void rebuildSums() const;

    std::vector<int> heights_;
    mutable std::vector<qint64> tops_{0};
    mutable bool stale_ = false;
};

} // namespace appkit
