#pragma once

#include <QtGlobal>

#include <memory>

namespace store {

class ObjectSchema;
struct Property;

namespace detail {

class RealmCore;
class ResultsBase;
struct ObjectAccess;

// The untyped part of LinkingObjects<T>: which record the backlink starts from.
class LinkingObjectsBase {
public:
    bool isManaged() const { return core_ != nullptr; }

protected:
    ResultsBase managedOwners() const;

private:
    friend struct ObjectAccess;
    std::shared_ptr<RealmCore> core_;
    const Property* property_ = nullptr;
    qint64 targetRowid_ = 0;
};

} // namespace detail
} // namespace store
