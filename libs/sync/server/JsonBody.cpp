#include "JsonBody.h"

#include <algorithm>

#include <cstdint>
#include <limits>

namespace syncserver {

using nlohmann::json;

namespace {

// Builds the value as the parser reads it, and stops the parse at the first
// container that opens beyond the limit. Nothing already built is scanned
// again, so the cost grows with the size of the body alone.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(json& result) : dom_(result, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return dom_.number_float(value, text);
    }
    bool string(json::string_t& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }
    bool key(json::string_t& value) { return dom_.key(value); }
    bool start_object(std::size_t elements) { return opens() && dom_.start_object(elements); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t elements) { return opens() && dom_.start_array(elements); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool opens() { return ++depth_ <= maxJsonNesting; }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int depth_ = 0;
};

} // namespace

std::optional<json> parseRequestBody(std::string_view body) {
    json value;
    DepthLimitedBuilder builder(value);
    // A refused body stops the parse where it is refused; what was built of
    // it is at most maxJsonNesting deep.
    if (!json::sax_parse(body.begin(), body.end(), &builder))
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

bool isClientId(std::string_view value) {
    return !value.empty() && value.size() <= 64 &&
           std::all_of(value.begin(), value.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

} // namespace syncserver
