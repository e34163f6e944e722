#pragma once

#include <QString>

#include <vector>

namespace store {

// What an observed Results learned. Positions of `deletions` are in the previous result, those
// of `insertions` and `modifications` in the new one; a moved row is a deletion plus an
// insertion, and `modifications` only names rows that stayed in place.
struct CollectionChange {
    enum class Type { initial, update, error };
    Type type = Type::initial;
    std::vector<int> deletions;
    std::vector<int> insertions;
    std::vector<int> modifications;
    QString error; // set for Type::error
};

} // namespace store
