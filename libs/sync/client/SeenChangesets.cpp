/*
 * Reads and writes the applied-changeset record as JSON text: {"clients": {id: seq}, "before":
 * version, "at": [client, seq]}. note raises a client's high mark and records the latest
 * changeset, and restart clears the version-bound parts.
 */
#include "SeenChangesets.h"

#include <nlohmann/json.hpp>

namespace syncclient {

using nlohmann::json;

SeenChangesets SeenChangesets::read(const std::optional<std::string>& stored, qint64 reached) {
    SeenChangesets seen;
    // Parsing without exceptions turns bad text into a discarded value, which is not an object, so
    // the fallback below applies.
    const json parsed = stored ? json::parse(*stored, nullptr, false) : json();
    if (!parsed.is_object() || !parsed.value("clients", json()).is_object()) {
        seen.before_ = reached;
        return seen;
    }
    // Non-integer seqs are skipped without failing the whole read.
    for (const auto& [client, seq] : parsed["clients"].items())
        if (seq.is_number_integer())
            seen.clients_[client] = seq.get<qint64>();
    if (const json at = parsed.value("at", json());
        at.is_array() && at.size() == 2 && at[0].is_string() && at[1].is_number_integer())
        seen.at_.emplace(at[0].get<std::string>(), at[1].get<qint64>());
    if (const json before = parsed.value("before", json()); before.is_number_integer())
        seen.before_ = before.get<qint64>();
    return seen;
}

std::string SeenChangesets::text() const {
    json out{{"clients", clients_}, {"before", before_}};
    if (at_)
        out["at"] = json::array({at_->first, at_->second});
    return out.dump();
}

void SeenChangesets::note(const std::string& client, qint64 seq) {
    qint64& highest = clients_[client];
    // A new client starts at 0. For example, note("a", 5) then note("a", 3) keeps 5 as the high
    // mark, while at_ becomes ("a", 3).
    highest = std::max(highest, seq);
    at_.emplace(client, seq);
}

void SeenChangesets::restart() {
    at_.reset();
    before_ = 0;
}

bool SeenChangesets::covers(const std::string& client, qint64 seq) const {
    const auto found = clients_.find(client);
    // A client never noted covers nothing.
    return found != clients_.end() && seq <= found->second;
}

} // namespace syncclient
