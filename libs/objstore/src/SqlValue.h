#pragma once

#include "store/Property.h"

#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>

namespace store::detail {

class Statement;

// Every scalar value has one SQL form inside the store: null, a qint64 (integers, booleans as
// 0/1, dates as milliseconds since the epoch) or a QString. Values are compared in that form.

// A record member (as Property::get gives it) in SQL form.
QVariant memberToSql(PropertyType type, const QVariant& member);
// A column of a result row back to the member form Property::set takes.
QVariant sqlToMember(PropertyType type, const Statement& row, int col);
// The changeset form of a SQL value.
nlohmann::json sqlToJson(PropertyType type, const QVariant& sql);
// A changeset value in SQL form; nullopt when it does not fit the type.
std::optional<QVariant> jsonToSql(PropertyType type, bool optional, const nlohmann::json& value);
// Two SQL-form values are the same stored value.
bool sameSql(const QVariant& a, const QVariant& b);

} // namespace store::detail
