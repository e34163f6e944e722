#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

namespace fb {

// Conversion between the document service's typed values in JSON
// ({"stringValue": "x"}, {"integerValue": "3"}, {"mapValue": {"fields": …}})
// and Qt's variants.
class FirestoreValues {
public:
    // The "fields" object of a document; a document without fields gives an empty map.
    static QVariantMap decodeFields(const nlohmann::json& fields);
    // nullopt with `error` set when a value has a type that documents cannot hold.
    static std::optional<nlohmann::json> encodeFields(const QVariantMap& fields, QString* error);
    // The paths of the fields that a merged write of `fields` changes: nested
    // maps merge, so their own fields are named ("a.b"), quoted where needed.
    static QStringList mergeFieldPaths(const QVariantMap& fields);

private:
    static QVariant decodeValue(const nlohmann::json& value);
    static std::optional<nlohmann::json> encodeValue(const QVariant& value, QString* error);
};

} // namespace fb
