#include "JsonBody.h"

#include <cstdint>
#include <limits>

namespace syncserver {

using nlohmann::json;

std::optional<json> parseRequestBody(std::string_view body) {
    bool tooDeep = false;
    // The callback sees each container as it opens; a nested one beyond the
    // limit is dropped (returning false keeps it out of the result) and the
    // body refused once the parse ends.
    const json::parser_callback_t limitDepth = [&tooDeep](int depth, json::parse_event_t event,
                                                          json&) {
        const bool opens =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= maxJsonNesting)
            tooDeep = true;
        return !tooDeep;
    };
    json value = json::parse(body.begin(), body.end(), limitDepth, false);
    if (tooDeep || value.is_discarded())
        return std::nullopt;
    return value;
}

const json* member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isInt64(const json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value.is_number_integer();
}

} // namespace syncserver
