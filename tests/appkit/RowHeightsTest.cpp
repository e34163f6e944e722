/*
 * Checks RowHeights, which keeps per-row heights together with their running tops. rowAt maps an
 * offset to the row that contains it, skips rows of zero height, and gives -1 below 0 or at total
 * and beyond.
 */
#include "appkit/RowHeights.h"

#include <gtest/gtest.h>

using appkit::RowHeights;

TEST(RowHeights, FindsTheRowAtAnOffsetAcrossDifferentHeights) {
    RowHeights heights;
    heights.reset({10, 0, 30, 20});
    EXPECT_EQ(heights.total(), 60);
    EXPECT_EQ(heights.top(2), 10);
    struct Case {
        qint64 y;
        int row;
    };
    // With heights 10, 0, 30 and 20 the tops are 0, 10, 10 and 40, so y 10 belongs to row 2, not
    // to the empty row 1.
    for (const Case& c : {Case{-1, -1}, Case{0, 0}, Case{9, 0}, Case{10, 2}, Case{39, 2},
                          Case{40, 3}, Case{59, 3}, Case{60, -1}})
        EXPECT_EQ(heights.rowAt(c.y), c.row) << "y " << c.y;
}

TEST(RowHeights, KeepsTheSumsRightThroughInsertsAndRemovals) {
    RowHeights heights;
    heights.reset({10, 20, 30});
    heights.remove(0);
    heights.insert(1, 5);
    heights.setHeight(0, 25);
    // 25, 5, 30
    EXPECT_EQ(heights.count(), 3);
    EXPECT_EQ(heights.top(1), 25);
    EXPECT_EQ(heights.top(2), 30);
    EXPECT_EQ(heights.total(), 60);
    EXPECT_EQ(heights.rowAt(29), 1);
}
