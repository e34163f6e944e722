/*
 * Converts between Qt variants and the typed JSON values of the Firestore REST interface, where
 * each value is an object whose single member names its kind. Decoding is lenient: wrong shapes
 * and unknown kinds become null variants or defaults rather than errors. Encoding stops at the
 * first value it cannot represent and returns a message that names the field. mergeFieldPaths
 * lists the leaf paths of nested maps, with quoted segments, for use as an update mask.
 */
#include "FirestoreValues.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace fb {

using json = nlohmann::json;

namespace {

QString text(const json& value) {
    // A non-string gives an empty string, so an integer read through this function becomes 0.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

double decodeDouble(const json& value) {
    if (value.is_number())
        return value.get<double>();
    // JSON has no NaN or infinities: the service spells them as strings.
    const QString spelled = text(value);
    if (spelled == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (spelled == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    // Any other content, including "NaN" or a malformed value, gives NaN.
    return std::numeric_limits<double>::quiet_NaN();
}

json encodeDouble(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

QString quotedSegment(const QString& segment) {
    // Plain identifiers need no quoting. Example: "user_1" stays as it is, while "1st" and "a.b"
    // are wrapped in backticks.
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    if (simple.match(segment).hasMatch())
        return segment;
    QString escaped = segment;
    // Backslashes are doubled first, so the backslash added before each backtick is not doubled
    // again.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('`'), QLatin1String("\\`"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

void collectPaths(const QVariantMap& fields, const QString& prefix, QStringList* paths) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString path = prefix + quotedSegment(it.key());
        // A non-empty map contributes its leaves in key order, so {profile: {name, age}} gives
        // "profile.age" and "profile.name". An empty map, like any other value, is one path and
        // replaces the whole field.
        if (it.value().typeId() == QMetaType::QVariantMap && !it.value().toMap().isEmpty())
            collectPaths(it.value().toMap(), path + QLatin1Char('.'), paths);
        else
            paths->append(path);
    }
}

} // namespace

QVariantMap FirestoreValues::decodeFields(const json& fields) {
    QVariantMap result;
    if (!fields.is_object())
        return result;
    for (const auto& [name, value] : fields.items())
        result.insert(QString::fromStdString(name), decodeValue(value));
    return result;
}

QVariant FirestoreValues::decodeValue(const json& value) {
    // Non-objects and empty objects decode to an invalid QVariant, the same result as nullValue.
    if (!value.is_object() || value.empty())
        return {};
    // A value is an object with exactly one member, named after its kind.
    const auto member = value.begin();
    const std::string& kind = member.key();
    const json& content = member.value();
    if (kind == "booleanValue")
        return content.is_boolean() && content.get<bool>();
    if (kind == "integerValue")
        return content.is_number() ? content.get<qint64>() : text(content).toLongLong();
    if (kind == "doubleValue")
        return decodeDouble(content);
    if (kind == "stringValue" || kind == "referenceValue")
        return text(content);
    if (kind == "timestampValue")
        return QDateTime::fromString(text(content), Qt::ISODateWithMs).toUTC();
    if (kind == "bytesValue")
        return QByteArray::fromBase64(text(content).toLatin1());
    if (kind == "geoPointValue")
        return QVariantMap{
            {QStringLiteral("latitude"), decodeDouble(content.value("latitude", json(0.0)))},
            {QStringLiteral("longitude"), decodeDouble(content.value("longitude", json(0.0)))}};
    if (kind == "arrayValue") {
        QVariantList list;
        if (content.contains("values") && content["values"].is_array()) {
            for (const auto& element : content["values"])
                list.append(decodeValue(element));
        }
        return list;
    }
    if (kind == "mapValue")
        return decodeFields(content.contains("fields") ? content["fields"] : json::object());
    return {}; // nullValue, and kinds this client does not know
}

std::optional<json> FirestoreValues::encodeFields(const QVariantMap& fields, QString* error) {
    json result = json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        auto value = encodeValue(it.value(), error);
        if (!value) {
            *error = QStringLiteral("field \"%1\": %2").arg(it.key(), *error);
            return std::nullopt;
        }
        result[it.key().toStdString()] = std::move(*value);
    }
    return result;
}

std::optional<json> FirestoreValues::encodeValue(const QVariant& value, QString* error) {
    // A null QString or QByteArray is stored as an empty string or empty bytes rather than as
    // nullValue.
    if (value.isNull() && value.typeId() != QMetaType::QString &&
        value.typeId() != QMetaType::QByteArray)
        return json{{"nullValue", nullptr}};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return json{{"booleanValue", value.toBool()}};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Integers are sent as decimal strings, so 42 becomes "42".
        return json{{"integerValue", std::to_string(value.toLongLong())}};
    case QMetaType::ULongLong:
        // Example: 2^63 exceeds the qint64 maximum of 9223372036854775807 and is refused, while
        // 2^63 − 1 passes and converts exactly.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            *error = QStringLiteral("the integer is too large");
            return std::nullopt;
        }
        return json{{"integerValue", std::to_string(value.toLongLong())}};
    case QMetaType::Double:
    case QMetaType::Float:
        return json{{"doubleValue", encodeDouble(value.toDouble())}};
    case QMetaType::QString:
        return json{{"stringValue", value.toString().toStdString()}};
    case QMetaType::QByteArray:
        return json{{"bytesValue", value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QDateTime:
        return json{{"timestampValue",
                     value.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        json values = json::array();
        for (const QVariant& element : value.toList()) {
            auto encoded = encodeValue(element, error);
            if (!encoded)
                return std::nullopt;
            values.push_back(std::move(*encoded));
        }
        return json{{"arrayValue", {{"values", std::move(values)}}}};
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A QVariantHash is converted to a QVariantMap, so its fields are encoded in key order.
        QVariantMap map = value.toMap();
        auto fields = encodeFields(map, error);
        if (!fields)
            return std::nullopt;
        return json{{"mapValue", {{"fields", std::move(*fields)}}}};
    }
    default:
        *error = QStringLiteral("values of type %1 cannot be stored")
                     .arg(QString::fromLatin1(value.metaType().name()));
        return std::nullopt;
    }
}

QStringList FirestoreValues::mergeFieldPaths(const QVariantMap& fields) {
    QStringList paths;
    collectPaths(fields, QString(), &paths);
    return paths;
}

} // namespace fb
