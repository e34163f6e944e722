#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace store {

// One local commit as recorded for sync: `ops` is a JSON array of instructions
//   {"op":"create","class":C,"pk":K,"fields":{...every scalar field}}
//   {"op":"set","class":C,"pk":K,"fields":{...the changed fields}}
//   {"op":"delete","class":C,"pk":K}
//   {"op":"list_append","class":C,"pk":owner,"prop":P,"target":target pk}
//   {"op":"list_remove","class":C,"pk":owner,"prop":P,"target":target pk}
// Strings and booleans as JSON values, integers as numbers, dates as integer milliseconds since
// the epoch (UTC) or null.
struct Changeset {
    qint64 seq = 0; // local sequence number, increasing
    nlohmann::json ops;
    // The client id and seq it was first made under, when the history started anew since (it now
    // goes under another client id and seq): the same change, by whatever id it is sent.
    std::optional<std::pair<std::string, qint64>> origin = std::nullopt;

    // The client id and seq it was first made under, `client` being the id it goes under now.
    std::pair<std::string, qint64> firstMadeAs(const std::string& client) const {
        return origin.value_or(std::pair{client, seq});
    }
};

// The change a field's value came from, as instructions name it ("origins": {field: text}) and
// Realm::fieldOrigins gives it: "<client id>:<seq>".
inline std::string originText(const std::string& client, qint64 seq) {
    return client + ':' + std::to_string(seq);
}
inline std::optional<std::pair<std::string, qint64>> parseOrigin(const nlohmann::json& text) {
    if (!text.is_string())
        return std::nullopt;
    const std::string& value = text.get_ref<const std::string&>();
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size() ||
        value.size() - colon > 19)
        return std::nullopt;
    qint64 seq = 0;
    for (std::size_t i = colon + 1; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
            return std::nullopt;
        seq = seq * 10 + (value[i] - '0');
    }
    if (seq <= 0)
        return std::nullopt;
    return std::pair{value.substr(0, colon), seq};
}

} // namespace store
