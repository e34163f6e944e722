#pragma once

#include <QtGlobal>

#include <map>
#include <set>
#include <string>
#include <unordered_set>

namespace store::detail {

// What committed writes changed, as far as observers need to know: which rows of which class
// changed (their version was bumped), whether rows were inserted or deleted, which fields were
// written, and which lists (by table and owner row) changed. `unknown` means another process
// wrote: nothing is known and every observer must look again.
struct ChangeInfo {
    struct ClassChange {
        bool insertedOrDeleted = false;
        std::set<std::string> fields;
        std::unordered_set<qint64> rows;
    };
    bool unknown = false;
    std::map<std::string, ClassChange> classes;
    std::map<std::string, std::unordered_set<qint64>> lists; // list table → owner rows

    bool isEmpty() const { return !unknown && classes.empty() && lists.empty(); }
    void merge(const ChangeInfo& other);
};

} // namespace store::detail
