// The sync server as a client on the network sees it: accounts, tokens,
// access to other users' data and refused input.
#include "ProtocolClient.h"
#include "SyncServerProcess.h"

#include <gtest/gtest.h>

#include <thread>

using nlohmann::json;
using synctest::ProtocolClient;
using synctest::SyncServerProcess;

namespace {

json createClientOp(const std::string& pk) {
    return {{"op", "create"}, {"class", "ClientItem"}, {"pk", pk}, {"fields", {{"name", pk}}}};
}

json pushBody(const std::string& client, std::int64_t seq, json ops) {
    return {{"client", client}, {"changesets", {{{"seq", seq}, {"ops", std::move(ops)}}}}};
}

class ServerProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new SyncServerProcess();
        ASSERT_TRUE(server_->start()) << server_->log().toStdString();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    ProtocolClient client() { return {server_->port(), server_->caFile().toStdString()}; }

    static SyncServerProcess* server_;
};

SyncServerProcess* ServerProtocolTest::server_ = nullptr;

TEST_F(ServerProtocolTest, RegistersOnceAndRefusesWrongPasswordsAndUnknownUsers) {
    auto http = client();
    const json alice = http.session("alice@example.com", "uid-alice", true);
    EXPECT_FALSE(alice["identity"].get<std::string>().empty());
    EXPECT_FALSE(alice["access_token"].get<std::string>().empty());

    const json credentials{{"user", "alice@example.com"}, {"password", "uid-alice"}};
    const auto again = http.post("/auth/register", credentials);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["error"], "user_exists");

    const auto wrong =
        http.post("/auth/login", json{{"user", "alice@example.com"}, {"password", "x"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body["error"], "invalid_credentials");
    const auto unknown = http.post("/auth/login", json{{"user", "nobody"}, {"password", "x"}});
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body["error"], "invalid_credentials");

    const json login = http.session("alice@example.com", "uid-alice", false);
    EXPECT_EQ(login["identity"], alice["identity"]);
    EXPECT_NE(login["access_token"], alice["access_token"]);
}

TEST_F(ServerProtocolTest, RateLimitsFailedLoginsPerUserName) {
    auto http = client();
    http.session("bob@example.com", "uid-bob", true);
    const json wrong{{"user", "bob@example.com"}, {"password", "guess"}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(http.post("/auth/login", wrong).status, 401);
    const auto blocked =
        http.post("/auth/login", json{{"user", "bob@example.com"}, {"password", "uid-bob"}});
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.body["error"], "too_many_attempts");
    // Other user names are not slowed down.
    http.session("carol@example.com", "uid-carol", true);
    EXPECT_TRUE(
        server_->log().contains("failed login for \"bob@example.com\" (5 in the last 60 s)"));
}

TEST_F(ServerProtocolTest, AnotherUsersTokenCannotReadOrWriteTheDatabase) {
    auto http = client();
    const json owner = http.session("dave@example.com", "uid-dave", true);
    const json other = http.session("erin@example.com", "uid-erin", true);
    const std::string ownToken = owner["access_token"];
    const std::string otherToken = other["access_token"];
    ASSERT_EQ(
        http.post("/realms/~/ZiZov/push", pushBody("d", 1, {createClientOp("K")}), ownToken).status,
        200);

    const std::string ownerRealm = "/realms/" + owner["identity"].get<std::string>() + "/ZiZov";
    const auto read = http.get(ownerRealm + "/changes?after=0", otherToken);
    EXPECT_EQ(read.status, 403);
    EXPECT_EQ(read.body["error"], "forbidden");
    const auto write =
        http.post(ownerRealm + "/push", pushBody("e", 1, {createClientOp("X")}), otherToken);
    EXPECT_EQ(write.status, 403);
    // "~" is always the token's own database.
    EXPECT_EQ(http.get("/realms/~/ZiZov/changes?after=0", otherToken).body["version"], 0);

    const auto mine = http.get(ownerRealm + "/changes?after=0", ownToken);
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body["version"], 1);
    EXPECT_EQ(mine.body["changesets"][0]["ops"][0]["pk"], "K");
}

struct BadRequest {
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    bool withToken;
    std::string protocol;
    int status;
    const char* error;
};

TEST_F(ServerProtocolTest, RefusesBadRequestsClearlyWritingNothing) {
    auto http = client();
    const std::string token = http.session("frank@example.com", "uid-frank", true)["access_token"];
    const std::string valid = pushBody("f", 1, {createClientOp("V")}).dump();
    const json halfValid{
        {"client", "f"},
        {"changesets",
         {{{"seq", 1}, {"ops", {createClientOp("A")}}},
          {{"seq", 2}, {"ops", {{{"op", "rename"}, {"class", "C"}, {"pk", "A"}}}}}}}};
    const std::vector<BadRequest> cases{
        {"not JSON", "POST", "/realms/~/ZiZov/push", "{\"client\":", true, "1", 400,
         "malformed_request"},
        {"no client id", "POST", "/realms/~/ZiZov/push", R"({"changesets":[]})", true, "1", 400,
         "malformed_request"},
        {"seq not increasing", "POST", "/realms/~/ZiZov/push",
         R"({"client":"f","changesets":[{"seq":2,"ops":[]},{"seq":2,"ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"a valid changeset then an unknown instruction", "POST", "/realms/~/ZiZov/push",
         halfValid.dump(), true, "1", 400, "malformed_request"},
        {"a field holding an object", "POST", "/realms/~/ZiZov/push",
         R"({"client":"f","changesets":[{"seq":1,"ops":[{"op":"set","class":"C","pk":"A","fields":{"x":{}}}]}]})",
         true, "1", 400, "malformed_request"},
        {"oversized", "POST", "/realms/~/ZiZov/push", std::string(9 << 20, ' '), true, "1", 413,
         "request_too_large"},
        {"no token", "POST", "/realms/~/ZiZov/push", valid, false, "1", 401, "invalid_token"},
        {"unknown protocol version", "POST", "/realms/~/ZiZov/push", valid, true, "2", 400,
         "unsupported_protocol"},
        {"no protocol version", "POST", "/auth/login", R"({"user":"a","password":"b"})", false, "",
         400, "unsupported_protocol"},
        {"credentials not strings", "POST", "/auth/register", R"({"user":1,"password":[]})", false,
         "1", 400, "malformed_request"},
        {"version not a number", "GET", "/realms/~/ZiZov/changes?after=x", "", true, "1", 400,
         "malformed_request"},
        {"version from the future", "GET", "/realms/~/ZiZov/changes?after=99", "", true, "1", 400,
         "malformed_request"},
        {"unknown endpoint", "GET", "/realms/~/ZiZov/everything", "", true, "1", 404, "not_found"},
    };
    for (const BadRequest& bad : cases) {
        SCOPED_TRACE(bad.name);
        http.protocolVersion = bad.protocol;
        const std::string withToken = bad.withToken ? token : std::string();
        const auto reply = std::string(bad.method) == "GET"
                               ? http.get(bad.path, withToken)
                               : http.post(bad.path, bad.body, withToken);
        EXPECT_EQ(reply.status, bad.status);
        EXPECT_EQ(reply.body.value("error", ""), bad.error) << reply.body.dump();
        EXPECT_FALSE(reply.body.value("message", "").empty());
    }
    http.protocolVersion = "1";
    const auto bogusToken = http.post("/realms/~/ZiZov/push", valid, "not-a-token");
    EXPECT_EQ(bogusToken.status, 401);
    EXPECT_EQ(bogusToken.body["error"], "invalid_token");

    // Nothing was written, and the server still serves.
    EXPECT_EQ(http.get("/realms/~/ZiZov/changes?after=0", token).body["version"], 0);
    const auto accepted = http.post("/realms/~/ZiZov/push", valid, token);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body["version"], 1);
    const QString log = server_->log();
    EXPECT_TRUE(log.contains("refused POST /realms/~/ZiZov/push 413 request_too_large"));
    EXPECT_TRUE(log.contains("refused GET /realms/~/ZiZov/changes 400 malformed_request"));
}

TEST(ServerTokenTest, ExpiredTokenIsRefusedUntilRefreshed) {
    SyncServerProcess server({"--token-lifetime", "1"});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const json session = http.session("gina@example.com", "uid-gina", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    const auto expired = http.get("/realms/~/ZiZov/changes?after=0", session["access_token"]);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body["error"], "token_expired");

    const auto refreshed =
        http.post("/auth/refresh", json{{"refresh_token", session["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.body["identity"], session["identity"]);
    EXPECT_EQ(http.get("/realms/~/ZiZov/changes?after=0", refreshed.body["access_token"]).status,
              200);
    EXPECT_EQ(http.post("/auth/refresh", json{{"refresh_token", "forged"}}).status, 401);

    server.stop();
    const QString log = server.log();
    EXPECT_TRUE(log.contains("started on 127.0.0.1:"));
    EXPECT_TRUE(log.contains("refused GET /realms/~/ZiZov/changes 401 token_expired"));
    EXPECT_TRUE(log.contains("stopped"));
}

} // namespace
