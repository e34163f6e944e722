#pragma once

#include "store/Results.h"
#include "store/detail/LinkingObjectsBase.h"

namespace store {

// A computed backlink: the records of class T whose list (named in the schema) holds this
// record. Empty for an unmanaged record.
template <class T> class LinkingObjects : public detail::LinkingObjectsBase {
public:
    Results<T> results() const {
        if (!isManaged())
            return Results<T>(
                detail::ResultsBase::failed(QStringLiteral("the record is not managed")));
        return Results<T>(managedOwners());
    }
    std::size_t size() const { return isManaged() ? managedOwners().size() : 0; }
    std::size_t count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    Result<std::optional<T>> first() const {
        if (!isManaged())
            return std::optional<T>();
        return results().first();
    }
    T at(std::size_t i) const { return results().at(i); }
};

} // namespace store
