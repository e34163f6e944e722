#pragma once

#include <QString>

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
};

} // namespace store
