#pragma once

#include "store/LinkingObjects.h"
#include "store/List.h"
#include "store/Object.h"
#include "store/Property.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace store {

// A record class as the database stores it: its name, its primary key and its properties. The
// class and property names are the stored (and synchronised) format. Declare it once per class:
//   const store::ObjectSchema& TaskItem::schema() {
//       static const store::ObjectSchema s("TaskItem", "id",
//           {store::prop("id", &TaskItem::id), ..., store::linkingObjects("parentClient",
//            &TaskItem::parentClient, "tasks")});
//       return s;
//   }
class ObjectSchema {
public:
    ObjectSchema(std::string className, std::string primaryKey, std::vector<Property> properties)
        : className_(std::move(className)), primaryKey_(std::move(primaryKey)),
          properties_(std::move(properties)) {}

    const std::string& className() const { return className_; }
    const std::string& primaryKey() const { return primaryKey_; }
    const std::vector<Property>& properties() const { return properties_; }
    const Property* property(const std::string& name) const {
        for (const Property& p : properties_)
            if (p.name == name)
                return &p;
        return nullptr;
    }

private:
    std::string className_;
    std::string primaryKey_;
    std::vector<Property> properties_;
};

namespace detail {
template <class> struct IsList : std::false_type {};
template <class U> struct IsList<List<U>> : std::true_type { using Item = U; };
template <class> struct IsLinkingObjects : std::false_type {};
template <class U> struct IsLinkingObjects<LinkingObjects<U>> : std::true_type {
    using Origin = U;
};
} // namespace detail

// A stored member: QString, qint64, bool, std::optional<QDateTime> or List<U>.
template <class T, class M> Property prop(const char* name, M T::*member) {
    Property p;
    p.name = name;
    if constexpr (detail::IsList<M>::value) {
        p.type = PropertyType::List;
        p.targetSchema = &detail::IsList<M>::Item::schema;
        p.list = [member](Object& o) -> detail::ListBase& { return static_cast<T&>(o).*member; };
    } else {
        if constexpr (std::is_same_v<M, QString>) {
            p.type = PropertyType::String;
        } else if constexpr (std::is_same_v<M, bool>) {
            p.type = PropertyType::Bool;
        } else if constexpr (std::is_same_v<M, qint64>) {
            p.type = PropertyType::Int;
        } else if constexpr (std::is_same_v<M, std::optional<QDateTime>>) {
            p.type = PropertyType::Date;
            p.optional = true;
        } else {
            static_assert(!sizeof(M), "unsupported property type");
        }
        p.get = [member](const Object& o) -> QVariant {
            const M& value = static_cast<const T&>(o).*member;
            if constexpr (std::is_same_v<M, std::optional<QDateTime>>)
                return value ? QVariant(*value) : QVariant();
            else
                return QVariant(value);
        };
        p.set = [member](Object& o, const QVariant& v) {
            M& value = static_cast<T&>(o).*member;
            if constexpr (std::is_same_v<M, std::optional<QDateTime>>) {
                if (v.isNull())
                    value.reset();
                else
                    value = v.toDateTime();
            } else {
                value = v.value<M>();
            }
        };
    }
    return p;
}

// A computed backlink member LinkingObjects<U>: the U records whose list `originProperty`
// holds this record.
template <class T, class U>
Property linkingObjects(const char* name, LinkingObjects<U> T::*member,
                        const char* originProperty) {
    Property p;
    p.name = name;
    p.type = PropertyType::LinkingObjects;
    p.targetSchema = &U::schema;
    p.originProperty = originProperty;
    p.linkingObjects = [member](Object& o) -> detail::LinkingObjectsBase& {
        return static_cast<T&>(o).*member;
    };
    return p;
}

} // namespace store
