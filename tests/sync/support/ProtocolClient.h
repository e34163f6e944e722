#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace httplib {
class SSLClient;
}

namespace synctest {

struct ProtocolReply {
    int status = 0; // 0 when no answer came
    nlohmann::json body;
    std::string retryAfter; // the Retry-After header; empty without one
};

// Speaks the sync protocol directly, for tests of the server itself.
class ProtocolClient {
public:
    ProtocolClient(int port, const std::string& caFile);
    ~ProtocolClient();

    // Every request carries this protocol version unless changed.
    std::string protocolVersion = "1";

    ProtocolReply post(const std::string& path, const std::string& body,
                       const std::string& token = {});
    ProtocolReply post(const std::string& path, const nlohmann::json& body,
                       const std::string& token = {});
    ProtocolReply get(const std::string& path, const std::string& token = {});

    // Registers (or logs in) and returns the session, failing the test on error.
    nlohmann::json session(const std::string& user, const std::string& password, bool registering);

private:
    std::unique_ptr<httplib::SSLClient> http_;
};

} // namespace synctest
