#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace fb {

// One document as read at one moment.
class DocumentSnapshot {
public:
    DocumentSnapshot(QString path, std::optional<QVariantMap> fields);

    QString path() const { return path_; }
    QString documentID() const;
    bool exists() const { return fields_.has_value(); }
    // The document's fields; nullopt when it does not exist (an existing
    // document without fields gives an empty map). Integers come as qint64,
    // timestamps as QDateTime in UTC, bytes as QByteArray, arrays as
    // QVariantList, maps as QVariantMap, null as a null QVariant.
    std::optional<QVariantMap> data() const { return fields_; }

private:
    QString path_;
    std::optional<QVariantMap> fields_;
};

} // namespace fb
