#pragma once

#include <QVariant>

#include <functional>
#include <string>

namespace store {

class Object;
class ObjectSchema;

namespace detail {
class ListBase;
class LinkingObjectsBase;
} // namespace detail

enum class PropertyType { String, Int, Bool, Date, List, LinkingObjects };

// One persisted (or computed) field of a record class, with type-erased access to the member so
// that the store reads and writes any record without code of its own per class. Build them with
// store::prop() and store::linkingObjects() (ObjectSchema.h).
struct Property {
    std::string name;
    PropertyType type = PropertyType::String;
    bool optional = false; // only dates may be absent
    // List: the element class; LinkingObjects: the class whose list points here. Resolved lazily
    // so that two classes may name each other.
    const ObjectSchema& (*targetSchema)() = nullptr;
    // LinkingObjects: the list property of targetSchema() that holds this record.
    std::string originProperty;

    // Scalars: the member as a QVariant (a null QVariant for an absent date) and back.
    std::function<QVariant(const Object&)> get;
    std::function<void(Object&, const QVariant&)> set;
    // List / LinkingObjects: the member.
    std::function<detail::ListBase&(Object&)> list;
    std::function<detail::LinkingObjectsBase&(Object&)> linkingObjects;

    bool isScalar() const {
        return type != PropertyType::List && type != PropertyType::LinkingObjects;
    }
};

} // namespace store
