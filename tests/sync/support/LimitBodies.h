#pragma once

// Request bodies at the server's size limit, for tests and benchmarks of what parsing them costs.

#include <SyncProtocol.h>

#include <string>

namespace synctest {

// `item` repeated between `open` and `close`, separated by commas, as many times as fit the limit.
inline std::string filledToTheLimit(const std::string& open, const std::string& item,
                                    const std::string& close) {
    const std::size_t room = syncprotocol::maxRequestBytes - open.size() - close.size();
    std::string body = open;
    body.reserve(syncprotocol::maxRequestBytes);
    for (std::size_t count = 0; (count + 1) * (item.size() + 1) <= room; ++count)
        body += (count ? "," : "") + item;
    return body + close;
}

// A push whose one changeset holds `op` as many times as fit the limit.
inline std::string pushFilledWith(const std::string& op) {
    return filledToTheLimit(R"({"client":"c","changesets":[{"seq":1,"ops":[)", op, "]}]}");
}

} // namespace synctest
