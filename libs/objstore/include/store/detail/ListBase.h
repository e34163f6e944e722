#pragma once

#include "store/Result.h"
#include "store/detail/ResultsBase.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace store {

class Object;
class ObjectSchema;
struct Property;

namespace detail {

class RealmCore;
class ResultsBase;
struct ObjectAccess;

// The untyped part of List<T>: the database list of one record, or, before the record is added,
// the items it will be added with.
class ListBase {
public:
    virtual ~ListBase() = default;
    bool isManaged() const { return core_ != nullptr; }

protected:
    ListBase() = default;
    ListBase(const ListBase&) = default;
    ListBase& operator=(const ListBase&) = default;

    virtual std::size_t unmanagedCount() const = 0;
    virtual Object& unmanagedAt(std::size_t i) = 0;
    virtual void clearUnmanaged() = 0;

    // The live items, kept so that reading by position reuses one snapshot of the list.
    const ResultsBase& managedItems() const;
    // `item` is the caller's copy: adding it binds it to its new row.
    Result<void> appendManaged(Object& item, const ObjectSchema& itemSchema);
    Result<void> removeManaged(std::size_t position);

private:
    bool appendStep(Object& item, const ObjectSchema& itemSchema);
    bool removeStep(std::size_t position);

    friend struct ObjectAccess;
    std::shared_ptr<RealmCore> core_;
    const ObjectSchema* ownerSchema_ = nullptr;
    const Property* property_ = nullptr;
    qint64 ownerRowid_ = 0;
    mutable std::shared_ptr<ResultsBase> items_;
};

} // namespace detail
} // namespace store
