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
};

} // namespace store
