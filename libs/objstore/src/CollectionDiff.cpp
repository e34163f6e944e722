/*
 * Computes the insertions, deletions and modifications that turn one ordered list of rows into
 * another. diffRows maps each old rowid to its old position and pairs the rows common to both
 * lists, in new order, with their old positions. Rows on a longest increasing run of those old
 * positions, found by longestIncreasing, stay in place. Every other common row is reported as
 * inserted at its new index and, since its old position is left unkept, deleted at the old one.
 */
#include "CollectionDiff.h"

#include <algorithm>
#include <unordered_map>

namespace store::detail {

namespace {

// Indices (into `seq`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int>& seq) {
    // Patience sorting: tailIndex stays sorted by seq value, so lower_bound finds the run that
    // seq[i] extends or the tail it replaces; an equal value replaces, which keeps runs strictly
    // increasing.
    std::vector<int> tailIndex; // tailIndex[k]: index of the smallest tail of a run of length k+1
    // previous[i] is the index before i in its run, used to walk the answer back from the last
    // tail.
    std::vector<int> previous(seq.size(), -1);
    for (int i = 0; i < int(seq.size()); ++i) {
        auto pos =
            std::lower_bound(tailIndex.begin(), tailIndex.end(), seq[std::size_t(i)],
                             [&](int idx, int value) { return seq[std::size_t(idx)] < value; });
        if (pos != tailIndex.begin())
            previous[std::size_t(i)] = *(pos - 1);
        if (pos == tailIndex.end())
            tailIndex.push_back(i);
        else
            *pos = i;
    }
    std::vector<int> result(tailIndex.size());
    // For seq {2,0,1}, tailIndex ends as {1,2} with previous[2]=1, so the walk fills result as
    // {1,2}, the run 0,1; empty input gives an empty result.
    int k = tailIndex.empty() ? -1 : tailIndex.back();
    for (int out = int(result.size()) - 1; out >= 0; --out) {
        result[std::size_t(out)] = k;
        k = previous[std::size_t(k)];
    }
    return result;
}

} // namespace

CollectionChange diffRows(const std::vector<RowEntry>& before, const std::vector<RowEntry>& after) {
    CollectionChange change;
    change.type = CollectionChange::Type::update;

    std::unordered_map<qint64, int> oldPosition;
    oldPosition.reserve(before.size());
    for (int i = 0; i < int(before.size()); ++i)
        oldPosition.emplace(before[std::size_t(i)].rowid, i);

    // Common rows in new order, with their old positions.
    std::vector<int> newOfCommon;
    std::vector<int> oldOfCommon;
    // Old positions left unmarked become deletions, which covers both rows that are gone and rows
    // that moved.
    std::vector<bool> oldKept(before.size(), false);
    for (int j = 0; j < int(after.size()); ++j) {
        auto found = oldPosition.find(after[std::size_t(j)].rowid);
        if (found == oldPosition.end()) {
            // A rowid unknown before is a plain insertion at its new index.
            change.insertions.push_back(j);
            continue;
        }
        newOfCommon.push_back(j);
        oldOfCommon.push_back(found->second);
    }

    std::vector<bool> stays(newOfCommon.size(), false);
    // The indices returned point into oldOfCommon and newOfCommon, not into either row list.
    for (int k : longestIncreasing(oldOfCommon))
        stays[std::size_t(k)] = true;
    for (std::size_t k = 0; k < newOfCommon.size(); ++k) {
        const int oldPos = oldOfCommon[k];
        const int newPos = newOfCommon[k];
        if (stays[k]) {
            oldKept[std::size_t(oldPos)] = true;
            // Modifications are given by new position, and only for rows that stayed in place.
            if (before[std::size_t(oldPos)].version != after[std::size_t(newPos)].version)
                change.modifications.push_back(newPos);
        } else {
            change.insertions.push_back(newPos);
        }
    }
    for (int i = 0; i < int(before.size()); ++i)
        if (!oldKept[std::size_t(i)])
            change.deletions.push_back(i);
    // Moved rows were appended after the plain insertions, so insertions need sorting; deletions
    // and modifications are already produced in ascending order.
    std::sort(change.insertions.begin(), change.insertions.end());
    return change;
}

} // namespace store::detail
