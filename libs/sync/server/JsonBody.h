#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace syncserver {

// The deepest nesting of arrays and objects a request body needs: a push's
// root, "changesets", a changeset, "ops", an instruction and its "fields".
inline constexpr int maxJsonNesting = 6;

// Parses a request body, refusing it (nullopt) when it is not JSON or nests
// arrays and objects deeper than `maxJsonNesting`. Takes time linear in the
// body's size whatever its shape; the parser keeps no call stack per level
// and stops at the first container beyond the limit, so nesting cannot
// exhaust the stack.
std::optional<nlohmann::json> parseRequestBody(std::string_view body);

// The member `key` of `object`, or nullptr when `object` is not an object or
// lacks it. No copy is made.
const nlohmann::json* member(const nlohmann::json& object, const char* key);

// Whether `value` is an integer that fits signed 64 bits, as clients store
// integers: an unsigned value above that range is not one.
bool isInt64(const nlohmann::json& value);

// Whether `value` is a client id: 1 to 64 letters, digits, '-' or '_'.
bool isClientId(std::string_view value);

} // namespace syncserver
