#include "ProtocolClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace synctest {

namespace {

ProtocolReply toReply(const httplib::Result& result) {
    // A request with no answer, such as a refused connection or a read timeout, gives the default
    // reply: status 0 and an empty body.
    if (!result)
        return {};
    // Parsed without exceptions: a body that is not JSON becomes a discarded value rather than
    // aborting the test.
    return {result->status, nlohmann::json::parse(result->body, nullptr, false),
            result->get_header_value("Retry-After")};
}

} // namespace

ProtocolClient::ProtocolClient(int port, const std::string& caFile)
    : http_(std::make_unique<httplib::SSLClient>("127.0.0.1", port)) {
    http_->set_ca_cert_path(caFile.c_str());
    http_->enable_server_certificate_verification(true);
    // A server that holds a request for longer than 30 s yields status 0.
    http_->set_read_timeout(30, 0);
}

ProtocolClient::~ProtocolClient() = default;

ProtocolReply ProtocolClient::post(const std::string& path, const std::string& body,
                                   const std::string& token) {
    httplib::Headers headers{{"X-Sync-Protocol", protocolVersion}};
    // An empty token leaves the Authorization header out entirely.
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return toReply(http_->Post(path.c_str(), headers, body, "application/json"));
}

ProtocolReply ProtocolClient::post(const std::string& path, const nlohmann::json& body,
                                   const std::string& token) {
    return post(path, body.dump(), token);
}

ProtocolReply ProtocolClient::get(const std::string& path, const std::string& token) {
    httplib::Headers headers{{"X-Sync-Protocol", protocolVersion}};
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return toReply(http_->Get(path.c_str(), headers));
}

nlohmann::json ProtocolClient::session(const std::string& user, const std::string& password,
                                       bool registering) {
    auto reply = post(registering ? "/auth/register" : "/auth/login",
                      nlohmann::json{{"user", user}, {"password", password}});
    // EXPECT rather than ASSERT: the test continues, and the body, which may be an error object,
    // is still returned.
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body;
}

} // namespace synctest
