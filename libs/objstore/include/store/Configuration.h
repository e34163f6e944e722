#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace store {

class ObjectSchema;

// Where a database lives and which record classes it holds.
struct Configuration {
    // The database file; created (with its folder) when missing.
    QString path;
    // The record classes (e.g. {&ClientItem::schema(), &TaskItem::schema()}). Missing tables are
    // created; classes already in the file must match. Classes stored in the file but not listed
    // here stay usable for the generic sync calls.
    std::vector<const ObjectSchema*> objectTypes;
    // Open a private connection instead of the one shared by every handle on this file in the
    // process (the sync client writes through its own; its commits notify the shared one).
    bool ownConnection = false;
    // The largest change one commit may record (its instructions as JSON, in bytes); a write
    // beyond it fails and commits nothing. 0: no limit. A synchronised database sets what one
    // upload can carry, so that no local change can be too large ever to leave the machine.
    std::size_t maxChangesetBytes = 0;
};

} // namespace store
