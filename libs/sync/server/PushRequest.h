#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace syncserver {

// One local commit of a client, as it pushes it.
struct PushedChangeset {
    std::int64_t seq = 0;
    nlohmann::json ops; // validated instructions
    // The client id and seq it was first made under, when another than the push's.
    std::optional<std::pair<std::string, std::int64_t>> origin = std::nullopt;
    // Made under a number the client gave to another change before its local copy went back:
    // none of the changes that others saw or sent again under that number.
    bool reused = false;
};

struct PushRequest {
    std::string client;
    std::vector<PushedChangeset> changesets; // seq following on by one
};

// Parses and validates a push body completely before anything is applied, so
// a bad request writes nothing: its shape, the nesting of its JSON, every
// instruction against the served schema, and seq numbers that follow on by
// one within the push. On failure returns a sentence saying what is wrong.
std::variant<PushRequest, std::string> parsePushRequest(std::string_view body);

// Checks one changeset's instruction array; empty when it is well formed.
std::string instructionsError(const nlohmann::json& ops);

} // namespace syncserver
