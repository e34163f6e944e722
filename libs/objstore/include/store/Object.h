#pragma once

#include <QtGlobal>

#include <memory>

namespace store {

class ObjectSchema;

namespace detail {
class RealmCore;
struct ObjectAccess;
} // namespace detail

// Base of every record class. A record is a plain value with public data members; this base
// only remembers which database row it came from once it belongs to a database ("managed").
// Reading a managed record's members gives the values of the moment it was read; to change it,
// assign the members and add it again with UpdatePolicy::modified inside a write.
class Object {
public:
    bool isManaged() const { return core_ != nullptr; }
    // Managed, and its row has been deleted since.
    bool isInvalidated() const;

private:
    friend struct detail::ObjectAccess;
    std::shared_ptr<detail::RealmCore> core_;
    const ObjectSchema* schema_ = nullptr;
    qint64 rowid_ = 0;
};

} // namespace store
