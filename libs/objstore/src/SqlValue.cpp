/*
 * Converts scalar property values between three forms: the member form records hold, the SQL form
 * bound into and read from statements, and the JSON form of changesets. memberToSql and
 * sqlToMember are the write and read sides of a column, while sqlToJson and jsonToSql map SQL form
 * to and from changeset values. sameSql compares two values already in SQL form.
 */
#include "SqlValue.h"

#include "SqliteConnection.h"

#include <QDateTime>

namespace store::detail {

QVariant memberToSql(PropertyType type, const QVariant& member) {
    switch (type) {
    case PropertyType::String:
        return QVariant(member.toString());
    case PropertyType::Int:
        return QVariant(member.toLongLong());
    case PropertyType::Bool:
        // A boolean is stored as the integer 0 or 1, so it compares equal to the integers 0 and 1.
        return QVariant(qint64(member.toBool() ? 1 : 0));
    case PropertyType::Date:
        if (member.isNull())
            return {};
        // A date is stored as its millisecond count, and a null date stays SQL null rather than
        // becoming 0.
        return QVariant(member.toDateTime().toMSecsSinceEpoch());
    default:
        return {};
    }
}

QVariant sqlToMember(PropertyType type, const Statement& row, int col) {
    switch (type) {
    case PropertyType::String:
        return QVariant(row.textAt(col));
    case PropertyType::Int:
        return QVariant(row.intAt(col));
    case PropertyType::Bool:
        return QVariant(row.intAt(col) != 0);
    case PropertyType::Date:
        if (row.isNull(col))
            return {};
        return QVariant(QDateTime::fromMSecsSinceEpoch(row.intAt(col)));
    default:
        return {};
    }
}

nlohmann::json sqlToJson(PropertyType type, const QVariant& sql) {
    if (sql.isNull())
        return nullptr;
    switch (type) {
    case PropertyType::String:
        return sql.toString().toStdString();
    case PropertyType::Bool:
        return sql.toLongLong() != 0;
    default:
        // Int and Date both land here, so a date goes into a changeset as its millisecond count,
        // not as text.
        return sql.toLongLong();
    }
}

std::optional<QVariant> jsonToSql(PropertyType type, bool optional, const nlohmann::json& value) {
    if (value.is_null()) {
        // A null value is accepted only for an optional property; for any other property it does
        // not fit.
        if (optional)
            return QVariant();
        return std::nullopt;
    }
    switch (type) {
    case PropertyType::String:
        if (value.is_string())
            return QVariant(QString::fromStdString(value.get<std::string>()));
        break;
    case PropertyType::Bool:
        if (value.is_boolean())
            return QVariant(qint64(value.get<bool>() ? 1 : 0));
        break;
    case PropertyType::Int:
    case PropertyType::Date:
        // Dates arrive as integer milliseconds, so a floating-point value such as 1.5 or a date
        // string is rejected.
        if (value.is_number_integer())
            return QVariant(value.get<qint64>());
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool sameSql(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Text never equals a number here: "1" and 1 differ. All other values compare as integers.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() && a.toString() == b.toString();
    return a.toLongLong() == b.toLongLong();
}

} // namespace store::detail
