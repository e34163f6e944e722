// The sync server as a client on the network sees it: accounts, tokens,
// access to other users' data and refused input.
#include "LimitBodies.h"
#include "LoadClient.h"
#include "ProtocolClient.h"
#include "SyncServerProcess.h"

#include <SyncProtocol.h>
#include <TestSupport.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <thread>

using nlohmann::json;
using synctest::ProtocolClient;
using synctest::SyncServerProcess;

namespace {

// Builds the simplest valid write: a ClientItem whose key doubles as its name. Each push of it
// that is accepted moves the user's database on by one version, which is how later checks tell
// whether anything was written.
json createClientOp(const std::string& pk) {
    return {{"op", "create"}, {"class", "ClientItem"}, {"pk", pk}, {"fields", {{"name", pk}}}};
}

// Wraps one changeset, under the given client id and seq, into a push body. The server wants a
// client's first seq to be 1 and each later one to follow on, so callers choose seq to fit what
// that client has already sent; otherwise the answer is 409 sequence_gap, not the refusal under
// test.
json pushBody(const std::string& client, std::int64_t seq, json ops) {
    return {{"client", client}, {"changesets", {{{"seq", seq}, {"ops", std::move(ops)}}}}};
}

// Every instruction it builds targets TaskItem "T". The bad-request table uses it to put a single
// field of a chosen kind in front of the server's type checks, with nothing else in the
// instruction that could be refused first.
json taskOp(const char* op, json fields) {
    return {{"op", op}, {"class", "TaskItem"}, {"pk", "T"}, {"fields", std::move(fields)}};
}

// Always client "f" at seq 1, like the valid push in the hostile-request test. Every refused case
// is therefore the first changeset "f" would send, so if one slipped through, the version check
// after it would read 1, not 0.
std::string pushOf(const json& op) {
    return pushBody("f", 1, {op}).dump();
}

// A push whose one instruction is spelled out, for values JSON libraries
// would not write (numbers beyond 64 bits).
std::string pushOfRaw(const std::string& op) {
    // The instruction text goes in verbatim, without escaping or checking, so `op` must be a whole
    // JSON object on its own. This is what lets a case carry numbers such as one beyond 64 bits,
    // which json would not dump as written.
    return R"({"client":"f","changesets":[{"seq":1,"ops":[)" + op + "]}]}";
}

// Wraps `inner` in `depth` brackets on each side: nested("1", 3) gives "[[[1]]]". At depth 100000
// the result is 200001 bytes, which is within the push limit but far deeper than any real push.
std::string nested(const std::string& inner, std::size_t depth) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Rows of `table` in a user's database file, read beside the running server.
long long storedRows(const QString& file, const char* table) {
    // Opened read-only, so the test never takes a write lock beside the running server. The -1
    // start stays when the file cannot be opened or the table cannot be counted, so a missing file
    // or table fails the caller's comparison with 0 or 1 rather than passing it.
    sqlite3* db = nullptr;
    long long rows = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        // The table name is joined into the SQL text because SQLite cannot bind an identifier as a
        // parameter; callers pass only fixed literal names.
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        // Runs even when prepare failed; SQLite treats finalizing a null statement as a no-op.
        sqlite3_finalize(count);
    }
    // Closed whether or not the open succeeded, because sqlite3_open_v2 can hand back a handle
    // even on failure; closing a null handle does nothing.
    sqlite3_close(db);
    return rows;
}

// Plain TCP connections to a server that send nothing: each holds one of the server's
// descriptors until its handshake deadline.
class SilentConnections {
public:
    // Closing every descriptor at scope end gives the server its slots back. In the
    // descriptor-limit test the object lives inside each scenario, so the next scenario starts
    // with none of them held.
    ~SilentConnections() {
        for (const int fd : fds_)
            ::close(fd);
    }
    // Once the connections of earlier requests have closed, opens as many as the server may
    // still open files; false when one cannot be opened.
    bool takeEveryFreeDescriptor(const SyncServerProcess& server) {
        // Settling first lets connections from earlier requests finish closing, so freeDescriptors
        // counts only what is really free and the loop below does not stop short.
        settle(server);
        // One loopback connection per descriptor the server can still open. Each accepted
        // connection uses one of them, so when the loop ends the server has none left.
        for (int free = server.freeDescriptors(); free > 0; --free) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Stops at the first socket or connect that fails. Descriptors opened before that stay
            // in fds_ and are closed by the destructor.
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return false;
            fds_.push_back(fd);
        }
        // The second settle waits until the server's count of open files stops moving, meaning it
        // has accepted every connection, so the next request meets a server with no descriptor
        // free.
        settle(server);
        return true;
    }

private:
    static void settle(const SyncServerProcess& server) {
        // Polls every 100 ms and returns once openFiles has read the same value three polls
        // running. `last` starts at -1, so the first reading never counts. Readings 12, 10, 10,
        // 10, 10 stop after the fifth poll. The shortest wait is four polls, about 400 ms, and
        // there is no upper bound while the count keeps changing.
        for (int settled = 0, last = -1; settled < 3;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int open = server.openFiles();
            settled = open == last ? settled + 1 : 0;
            last = open;
        }
    }

    std::vector<int> fds_;
};

// All tests in the suite share one server process, and its accounts and rate limits last across
// tests. Each test therefore registers user names no other test uses, so one test's failed logins
// or data cannot change another's answers.
class ServerProtocolTest : public ::testing::Test {
protected:
    // Started once before the first test of the suite. The server's log is attached, so a failed
    // start shows why.
    static void SetUpTestSuite() {
        server_ = new SyncServerProcess();
        ASSERT_TRUE(server_->start()) << server_->log().toStdString();
    }
    // Deleted only after the last test of the suite, and reset to null so the pointer never refers
    // to a stopped server.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Each call builds a new ProtocolClient for the shared server's port, trusting its CA file.
    // The parallel-guess test relies on this, since each thread needs a client of its own.
    ProtocolClient client() { return {server_->port(), server_->caFile().toStdString()}; }

    // Owned by the suite and set only between SetUpTestSuite and TearDownTestSuite.
    static SyncServerProcess* server_;
};

SyncServerProcess* ServerProtocolTest::server_ = nullptr;

TEST_F(ServerProtocolTest, RegistersOnceAndRefusesWrongPasswordsAndUnknownUsers) {
    auto http = client();
    // The third argument true registers the name; false, as further down, logs in to an existing
    // account. Both hand back the identity and tokens.
    const json alice = http.session("alice@example.com", "uid-alice", true);
    EXPECT_FALSE(alice["identity"].get<std::string>().empty());
    EXPECT_FALSE(alice["access_token"].get<std::string>().empty());

    const json credentials{{"user", "alice@example.com"}, {"password", "uid-alice"}};
    // Registering a name again is refused with 409, whatever the password.
    const auto again = http.post("/auth/register", credentials);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["error"], "user_exists");

    // A wrong password and an unknown user get the same 401 and the same error, so the answer does
    // not tell whether a name exists.
    const auto wrong =
        http.post("/auth/login", json{{"user", "alice@example.com"}, {"password", "x"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body["error"], "invalid_credentials");
    const auto unknown = http.post("/auth/login", json{{"user", "nobody"}, {"password", "x"}});
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body["error"], "invalid_credentials");

    // Logging in returns the identity made at registration, with a new access token each time.
    const json login = http.session("alice@example.com", "uid-alice", false);
    EXPECT_EQ(login["identity"], alice["identity"]);
    EXPECT_NE(login["access_token"], alice["access_token"]);
}

TEST_F(ServerProtocolTest, RateLimitsFailedLoginsPerUserName) {
    auto http = client();
    http.session("bob@example.com", "uid-bob", true);
    const json wrong{{"user", "bob@example.com"}, {"password", "guess"}};
    // Five wrong passwords are allowed. After them even the right password is refused with 429, so
    // the block does not depend on whether a guess is correct.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(http.post("/auth/login", wrong).status, 401);
    const auto blocked =
        http.post("/auth/login", json{{"user", "bob@example.com"}, {"password", "uid-bob"}});
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.body["error"], "too_many_attempts");
    // Other user names are not slowed down.
    http.session("carol@example.com", "uid-carol", true);
    // The log names the user and the count of failures over the window, so the five counted
    // failures are the ones made above.
    EXPECT_TRUE(
        server_->log().contains("failed login for \"bob@example.com\" (5 in the last 60 s)"));
}

TEST_F(ServerProtocolTest, AnotherUsersTokenCannotReadOrWriteTheDatabase) {
    auto http = client();
    const json owner = http.session("dave@example.com", "uid-dave", true);
    const json other = http.session("erin@example.com", "uid-erin", true);
    const std::string ownToken = owner["access_token"];
    const std::string otherToken = other["access_token"];
    // "~" in the path stands for the token's own identity, so this push writes dave's database.
    ASSERT_EQ(
        http.post("/realms/~/ZiZov/push", pushBody("d", 1, {createClientOp("K")}), ownToken).status,
        200);

    // The owner's database named by identity, which is the only way erin's token could reach it.
    const std::string ownerRealm = "/realms/" + owner["identity"].get<std::string>() + "/ZiZov";
    const auto read = http.get(ownerRealm + "/changes?after=0", otherToken);
    EXPECT_EQ(read.status, 403);
    EXPECT_EQ(read.body["error"], "forbidden");
    const auto write =
        http.post(ownerRealm + "/push", pushBody("e", 1, {createClientOp("X")}), otherToken);
    EXPECT_EQ(write.status, 403);
    // "~" is always the token's own database.
    EXPECT_EQ(http.get("/realms/~/ZiZov/changes?after=0", otherToken).body["version"], 0);

    // The owner's token reads back the one changeset written above, at version 1, and its first
    // instruction creates K.
    const auto mine = http.get(ownerRealm + "/changes?after=0", ownToken);
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body["version"], 1);
    EXPECT_EQ(mine.body["changesets"][0]["ops"][0]["pk"], "K");
}

// One refused request. withToken chooses whether frank's access token is sent. `protocol` is the
// protocol version the client sends, and the empty string in one case asks the client to send
// none. status and error are the answer the server must give.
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

// Each case is sent in turn. After every one, frank's database must still be at version 0, and at
// the end the valid push must be the one that makes version 1.
TEST_F(ServerProtocolTest, RefusesHostileRequestsClearlyWritingNothing) {
    auto http = client();
    const json session = http.session("frank@example.com", "uid-frank", true);
    const std::string token = session["access_token"];
    const std::string refreshToken = session["refresh_token"];
    // The one acceptable push. It is used for cases that must be refused for something other than
    // the body: no token, a wrong protocol version, or an unknown database.
    const std::string valid = pushBody("f", 1, {createClientOp("V")}).dump();
    // The first changeset is valid and the second has an unknown instruction. Since the version
    // must stay 0 afterwards, the server refuses the whole push and applies none of it.
    const json halfValid{
        {"client", "f"},
        {"changesets",
         {{{"seq", 1}, {"ops", {createClientOp("A")}}},
          {{"seq", 2}, {"ops", {{{"op", "rename"}, {"class", "C"}, {"pk", "A"}}}}}}}};
    const std::string push = "/realms/~/ZiZov/push";
    // 100000 levels of brackets, about 200 KB. In a push it is refused as malformed, but at the
    // login endpoint its size alone is refused with 413, since the auth endpoints accept far
    // smaller bodies.
    const std::string deep = nested("1", 100000);
    // One MiB of 'k', used both as a record key and as a field name.
    const std::string huge(1 << 20, 'k');
    const std::vector<BadRequest> cases{
        {"not JSON", "POST", push, "{\"client\":", true, "1", 400, "malformed_request"},
        {"empty body", "POST", push, "", true, "1", 400, "malformed_request"},
        {"no client id", "POST", push, R"({"changesets":[]})", true, "1", 400, "malformed_request"},
        {"seq not increasing", "POST", push,
         R"({"client":"f","changesets":[{"seq":2,"ops":[]},{"seq":2,"ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"seq skipping within a push", "POST", push,
         R"({"client":"f","changesets":[{"seq":1,"ops":[]},{"seq":3,"ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"first seq of a client not 1", "POST", push,
         pushBody("f", 2, {createClientOp("G")}).dump(), true, "1", 409, "sequence_gap"},
        {"seq jumping to the largest number", "POST", push,
         pushBody("f", std::numeric_limits<std::int64_t>::max(), {createClientOp("J")}).dump(),
         true, "1", 409, "sequence_gap"},
        {"seq beyond 64 bits", "POST", push,
         R"({"client":"f","changesets":[{"seq":18446744073709551615,"ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"seq as a huge float", "POST", push,
         R"({"client":"f","changesets":[{"seq":1e400,"ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"a valid changeset then an unknown instruction", "POST", push, halfValid.dump(), true, "1",
         400, "malformed_request"},
        {"a field holding an object", "POST", push,
         pushOf(taskOp("set", {{"title", json::object()}})), true, "1", 400, "malformed_request"},
        {"unknown class", "POST", push,
         pushOf({{"op", "create"}, {"class", "Ghost"}, {"pk", "G"}, {"fields", json::object()}}),
         true, "1", 400, "malformed_request"},
        {"unknown field", "POST", push, pushOf(taskOp("create", {{"colour", "red"}})), true, "1",
         400, "malformed_request"},
        {"string field holding a number", "POST", push, pushOf(taskOp("create", {{"title", 5}})),
         true, "1", 400, "malformed_request"},
        {"string field holding null", "POST", push, pushOf(taskOp("set", {{"memo", nullptr}})),
         true, "1", 400, "malformed_request"},
        {"integer field holding a string", "POST", push, pushOf(taskOp("create", {{"index", "1"}})),
         true, "1", 400, "malformed_request"},
        {"integer field holding a fraction", "POST", push,
         pushOf(taskOp("create", {{"index", 1.5}})), true, "1", 400, "malformed_request"},
        {"integer field beyond 64 bits", "POST", push,
         pushOfRaw(
             R"({"op":"set","class":"TaskItem","pk":"T","fields":{"index":18446744073709551615}})"),
         true, "1", 400, "malformed_request"},
        {"integer field holding a huge float", "POST", push,
         pushOfRaw(R"({"op":"set","class":"TaskItem","pk":"T","fields":{"index":1e300}})"), true,
         "1", 400, "malformed_request"},
        {"a recovery's as_of below 0", "POST", push,
         pushOfRaw(R"({"op":"set","class":"TaskItem","pk":"T","as_of":-1,"fields":{}})"), true, "1",
         400, "malformed_request"},
        {"a recovery's as_of as text", "POST", push,
         pushOfRaw(R"({"op":"create","class":"TaskItem","pk":"T","as_of":"7","fields":{}})"), true,
         "1", 400, "malformed_request"},
        {"an origin for a field the instruction does not write", "POST", push,
         pushOfRaw(R"({"op":"set","class":"TaskItem","pk":"T","fields":{"memo":"m"},)"
                   R"("origins":{"title":"c:1"}})"),
         true, "1", 400, "malformed_request"},
        {"an origin without its seq", "POST", push,
         pushOfRaw(R"({"op":"set","class":"TaskItem","pk":"T","fields":{"memo":"m"},)"
                   R"("origins":{"memo":"c:"}})"),
         true, "1", 400, "malformed_request"},
        {"an origin with a line break in its client id", "POST", push,
         pushOfRaw(R"({"op":"set","class":"TaskItem","pk":"T","fields":{"memo":"m"},)"
                   R"("origins":{"memo":"c\n:1"}})"),
         true, "1", 400, "malformed_request"},
        {"a changeset's origin with seq 0", "POST", push,
         R"({"client":"f","changesets":[{"seq":1,"origin":{"client":"e","seq":0},"ops":[]}]})",
         true, "1", 400, "malformed_request"},
        {"a changeset's origin without a client", "POST", push,
         R"({"client":"f","changesets":[{"seq":1,"origin":{"seq":3},"ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"the changes a recovery saw as a list", "POST", push,
         pushOfRaw(R"({"op":"seen","clients":["c"]})"), true, "1", 400, "malformed_request"},
        {"the changes a recovery saw with a line break in a client id", "POST", push,
         pushOfRaw(R"({"op":"seen","clients":{"c\n":1}})"), true, "1", 400, "malformed_request"},
        {"the changes a recovery saw up to a seq below 0", "POST", push,
         pushOfRaw(R"({"op":"seen","clients":{"c":-1}})"), true, "1", 400, "malformed_request"},
        {"a changeset's reused as text", "POST", push,
         R"({"client":"f","changesets":[{"seq":1,"reused":"yes","ops":[]}]})", true, "1", 400,
         "malformed_request"},
        {"a recovery's list entry as_of as text", "POST", push,
         pushOf({{"op", "list_append"},
                 {"class", "ClientItem"},
                 {"pk", "C"},
                 {"prop", "tasks"},
                 {"target", "T"},
                 {"as_of", "7"}}),
         true, "1", 400, "malformed_request"},
        {"boolean field holding a number", "POST", push, pushOf(taskOp("set", {{"done", 1}})), true,
         "1", 400, "malformed_request"},
        {"date field holding text", "POST", push, pushOf(taskOp("set", {{"deadLine", "tomorrow"}})),
         true, "1", 400, "malformed_request"},
        {"date before the year 1", "POST", push,
         pushOf(taskOp("set", {{"deadLine", syncprotocol::minDateMs - 1}})), true, "1", 400,
         "malformed_request"},
        {"date after the year 9999", "POST", push,
         pushOf(taskOp("set", {{"deadLine", syncprotocol::maxDateMs + 1}})), true, "1", 400,
         "malformed_request"},
        {"date at the smallest 64-bit number", "POST", push,
         pushOf(taskOp("set", {{"deadLine", std::numeric_limits<std::int64_t>::min()}})), true, "1",
         400, "malformed_request"},
        {"key field other than the key", "POST", push, pushOf(taskOp("create", {{"id", "U"}})),
         true, "1", 400, "malformed_request"},
        {"unknown list", "POST", push,
         pushOf({{"op", "list_append"},
                 {"class", "ClientItem"},
                 {"pk", "C"},
                 {"prop", "subtasks"},
                 {"target", "T"}}),
         true, "1", 400, "malformed_request"},
        {"list instruction on a class without lists", "POST", push,
         pushOf({{"op", "list_remove"},
                 {"class", "TaskItem"},
                 {"pk", "T"},
                 {"prop", "tasks"},
                 {"target", "T"}}),
         true, "1", 400, "malformed_request"},
        {"a huge key", "POST", push,
         pushOf({{"op", "delete"}, {"class", "TaskItem"}, {"pk", huge}}), true, "1", 400,
         "malformed_request"},
        {"a huge field name", "POST", push, pushOf(taskOp("set", {{huge, 1}})), true, "1", 400,
         "malformed_request"},
        {"deeply nested push", "POST", push, R"({"client":"f","changesets":)" + deep + "}", true,
         "1", 400, "malformed_request"},
        {"nesting inside a field", "POST", push,
         pushOfRaw(R"({"op":"set","class":"TaskItem","pk":"T","fields":{"memo":)" + deep + "}}"),
         true, "1", 400, "malformed_request"},
        {"deeply nested login", "POST", "/auth/login",
         R"({"user":)" + nested("1", 5000) + R"(,"password":"p"})", false, "1", 400,
         "malformed_request"},
        {"deeply nested registration", "POST", "/auth/register",
         R"({"user":"n","password":"p","x":)" + nested("1", 5000) + "}", false, "1", 400,
         "malformed_request"},
        {"deeply nested refresh", "POST", "/auth/refresh",
         R"({"refresh_token":)" + nested("1", 5000) + "}", false, "1", 400, "malformed_request"},
        {"login of a couple of hundred kilobytes of brackets", "POST", "/auth/login",
         R"({"user":)" + deep + R"(,"password":"p"})", false, "1", 413, "request_too_large"},
        {"oversized", "POST", push, std::string(9 << 20, ' '), true, "1", 413, "request_too_large"},
        {"oversized credentials", "POST", "/auth/login",
         json{{"user", "u"}, {"password", std::string(20000, 'p')}}.dump(), false, "1", 413,
         "request_too_large"},
        {"no token", "POST", push, valid, false, "1", 401, "invalid_token"},
        {"unknown protocol version", "POST", push, valid, true, "2", 400, "unsupported_protocol"},
        {"older protocol version", "POST", push, valid, true, "0", 400, "unsupported_protocol"},
        {"protocol version beyond any number", "POST", push, valid, true,
         "99999999999999999999999999", 400, "unsupported_protocol"},
        {"no protocol version", "POST", "/auth/login", R"({"user":"a","password":"b"})", false, "",
         400, "unsupported_protocol"},
        {"credentials not strings", "POST", "/auth/register", R"({"user":1,"password":[]})", false,
         "1", 400, "malformed_request"},
        {"version not a number", "GET", "/realms/~/ZiZov/changes?after=x", "", true, "1", 400,
         "malformed_request"},
        {"version beyond 64 bits", "GET", "/realms/~/ZiZov/changes?after=99999999999999999999999",
         "", true, "1", 400, "malformed_request"},
        {"version from the future", "GET", "/realms/~/ZiZov/changes?after=99", "", true, "1", 400,
         "malformed_request"},
        {"wait beyond the longest", "GET", "/realms/~/ZiZov/changes?after=0&wait=9999999", "", true,
         "1", 400, "malformed_request"},
        {"base longer than any changeset's name", "GET",
         "/realms/~/ZiZov/changes?after=0&base=" + std::string(129, 'a'), "", true, "1", 400,
         "malformed_request"},
        {"unknown database read", "GET", "/realms/~/Other/changes?after=0", "", true, "1", 404,
         "not_found"},
        {"unknown database written", "POST", "/realms/~/Other/push", valid, true, "1", 404,
         "not_found"},
        {"unknown endpoint", "GET", "/realms/~/ZiZov/everything", "", true, "1", 404, "not_found"},
        {"path climbing out", "GET", "/realms/~/../changes?after=0", "", true, "1", 404,
         "not_found"},
    };
    // Cases run in table order against one session, and each ends with the check below, so a case
    // that wrote something is caught at that case.
    for (const BadRequest& bad : cases) {
        SCOPED_TRACE(bad.name);
        // protocolVersion is what the client sends as the protocol version. It is set per case and
        // put back to "1" for the check, so the check itself is never refused.
        http.protocolVersion = bad.protocol;
        // An empty token means the request carries none, which the "no token" case expects to be
        // answered 401 invalid_token.
        const std::string withToken = bad.withToken ? token : std::string();
        const auto reply = std::string(bad.method) == "GET"
                               ? http.get(bad.path, withToken)
                               : http.post(bad.path, bad.body, withToken);
        EXPECT_EQ(reply.status, bad.status);
        // A body that is not a JSON object is taken as no answer at all. ASSERT stops the loop
        // there, since every later case would only fail against a dead server.
        ASSERT_TRUE(reply.body.is_object()) << "no answer: the server died";
        EXPECT_EQ(reply.body.value("error", ""), bad.error) << reply.body.dump();
        // Every refusal carries a readable message as well as its error code.
        EXPECT_FALSE(reply.body.value("message", "").empty());
        // The server is alive and wrote nothing.
        http.protocolVersion = "1";
        // value("version", -1) yields -1 if the field is missing, so a malformed answer fails the
        // check rather than passing it.
        const auto after = http.get("/realms/~/ZiZov/changes?after=0", token);
        EXPECT_EQ(after.status, 200);
        EXPECT_EQ(after.body.value("version", -1), 0);
    }
    // A string that is no token at all is refused as invalid, the same way as a missing one.
    const auto bogusToken = http.post(push, valid, "not-a-token");
    EXPECT_EQ(bogusToken.status, 401);
    EXPECT_EQ(bogusToken.body["error"], "invalid_token");
    // The refresh token issued at the start still works after every refusal, so none of them ended
    // the session.
    EXPECT_EQ(http.post("/auth/refresh", json{{"refresh_token", refreshToken}}).status, 200);

    // Nothing is stored, and only the served database exists.
    const QDir userDir(server_->dataDir() + "/users/" +
                       QString::fromStdString(session["identity"].get<std::string>()));
    // Only ZiZov.sqlite exists, so the requests for "Other" and the climbing path created no
    // database file.
    EXPECT_EQ(userDir.entryList({"*.sqlite"}, QDir::Files), QStringList{"ZiZov.sqlite"});
    const QString file = userDir.filePath("ZiZov.sqlite");
    // Read from the file itself, beside the server, so a write the changes endpoint failed to
    // report would still show here.
    EXPECT_EQ(storedRows(file, "objects"), 0);
    EXPECT_EQ(storedRows(file, "changesets"), 0);

    // The same seq 1 every refused push used is accepted and makes version 1, so no refusal used
    // up the client's first seq.
    const auto accepted = http.post(push, valid, token);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body["version"], 1);
    EXPECT_EQ(storedRows(file, "objects"), 1);
    const QString log = server_->log();
    // Refusals are logged with method, path without its query string, status and error.
    EXPECT_TRUE(log.contains("refused POST /realms/~/ZiZov/push 413 request_too_large"));
    EXPECT_TRUE(log.contains("refused GET /realms/~/ZiZov/changes 400 malformed_request"));
}

TEST_F(ServerProtocolTest, SeqNumbersFollowOnAndARetryAppliesOnce) {
    auto http = client();
    const std::string token = http.session("ida@example.com", "uid-ida", true)["access_token"];
    const std::string push = "/realms/~/ZiZov/push";
    ASSERT_EQ(http.post(push, pushBody("i", 1, {createClientOp("A")}), token).status, 200);
    // A seq far ahead of the last one is refused as a gap, and the client's next expected seq
    // stays 2.
    const auto jump = http.post(
        push, pushBody("i", std::numeric_limits<std::int64_t>::max(), {createClientOp("B")}),
        token);
    EXPECT_EQ(jump.status, 409);
    EXPECT_EQ(jump.body["error"], "sequence_gap");
    // The next seq still counts, and a retry of it is acknowledged without applying again.
    const json next = pushBody("i", 2, {createClientOp("C")});
    // Sent twice, the same changeset gets the same answer both times: the retry is acknowledged at
    // seq 2 and the version does not move.
    EXPECT_EQ(http.post(push, next, token).body, (json{{"acked", 2}, {"version", 2}}));
    EXPECT_EQ(http.post(push, next, token).body, (json{{"acked", 2}, {"version", 2}}));
    // A retry of the last seq together with the next one applies the next one only.
    const json both{{"client", "i"},
                    {"changesets",
                     {{{"seq", 2}, {"ops", {createClientOp("C")}}},
                      {{"seq", 3}, {"ops", {createClientOp("D")}}}}}};
    // Seq 2 is already applied and is skipped, seq 3 is applied, so the version moves by one, to
    // 3.
    EXPECT_EQ(http.post(push, both, token).body, (json{{"acked", 3}, {"version", 3}}));
    // A pull names the changeset at the version it asks after (none at 0).
    const std::string changes = "/realms/~/ZiZov/changes?wait=0&after=";
    EXPECT_FALSE(http.get(changes + "0", token).body.contains("base"));
    // Version 2 came from client i's seq 2 and version 3 from seq 3; the retry of seq 2 made no
    // version of its own.
    EXPECT_EQ(http.get(changes + "2", token).body["base"], (json{{"client", "i"}, {"seq", 2}}));
    EXPECT_EQ(http.get(changes + "3", token).body["base"], (json{{"client", "i"}, {"seq", 3}}));
}

TEST_F(ServerProtocolTest, BodyLimitHoldsExactlyAtItsBoundary) {
    auto http = client();
    const std::string token = http.session("hal@example.com", "uid-hal", true)["access_token"];
    // Builds a body of exactly `size` bytes. It measures the body with an empty memo, then pads
    // the memo with that many fewer 'm's, each of which dumps as one byte. For example, if the
    // empty-memo body is 120 bytes, the memo gets size - 120 characters. `size` must be at least
    // the empty body's size.
    const auto bodyOfSize = [](std::int64_t seq, std::size_t size) {
        const auto withMemo = [seq](const std::string& memo) {
            return pushBody("h", seq,
                            {{{"op", "create"},
                              {"class", "TaskItem"},
                              {"pk", "T" + std::to_string(seq)},
                              {"fields", {{"memo", memo}}}}})
                .dump();
        };
        // `seq` is fixed inside withMemo, so the measured body and the padded one have the same
        // digits and differ only in the memo.
        return withMemo(std::string(size - withMemo("").size(), 'm'));
    };
    const std::size_t limit = syncprotocol::maxRequestBytes;
    const std::string atLimit = bodyOfSize(1, limit);
    // Checks the exact size before sending, so a refusal at the limit cannot come from a body that
    // missed it by a byte.
    ASSERT_EQ(atLimit.size(), limit);
    const auto accepted = http.post("/realms/~/ZiZov/push", atLimit, token);
    EXPECT_EQ(accepted.status, 200) << accepted.body.dump();

    // Seq 2 follows on from the accepted seq 1, so the only reason left to refuse this body is its
    // single byte over the limit.
    const std::string beyond = bodyOfSize(2, limit + 1);
    ASSERT_EQ(beyond.size(), limit + 1);
    const auto refused = http.post("/realms/~/ZiZov/push", beyond, token);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body["error"], "request_too_large");
    // Still version 1: the body over the limit wrote nothing.
    EXPECT_EQ(http.get("/realms/~/ZiZov/changes?after=0&wait=0", token).body["version"], 1);
}

// Sixty wrong passwords arrive together. Exactly five are checked and refused 401, and the other
// 55 get 429, so each attempt is counted before its password is checked and concurrent guesses
// cannot all pass while the count is still low.
TEST_F(ServerProtocolTest, ParallelGuessesAreCountedBeforeTheyAreChecked) {
    client().session("gus@example.com", "uid-gus", true);
    constexpr int guesses = 60;
    std::vector<int> statuses(guesses);
    std::vector<std::thread> guessers;
    for (int i = 0; i < guesses; ++i)
        guessers.emplace_back([this, i, &statuses] {
            statuses[std::size_t(i)] =
                client()
                    .post("/auth/login", json{{"user", "gus@example.com"},
                                              {"password", "guess" + std::to_string(i)}})
                    .status;
        });
    for (auto& guesser : guessers)
        guesser.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 5);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), guesses - 5);
    EXPECT_EQ(client()
                  .post("/auth/login", json{{"user", "gus@example.com"}, {"password", "uid-gus"}})
                  .status,
              429);
}

TEST_F(ServerProtocolTest, LoggedValuesCannotForgeLogLines) {
    // Besides C0 controls: NEL and another C1 control, the line and the paragraph separator,
    // which some readers of a log take as line ends.
    const std::string forged =
        "x\n2026-01-01T00:00:00.000Z corv-sync-server: stopped\r\x1b[2J\x7f\\"
        "\xc2\x85\xc2\x9b\xe2\x80\xa8\xe2\x80\xa9!";
    // The name is refused like any unknown user; what matters is how it is written to the log.
    EXPECT_EQ(client().post("/auth/login", json{{"user", forged}, {"password", "p"}}).status, 401);
    const QString log = server_->log();
    // The text after the line break must never start a line of its own in the log.
    EXPECT_FALSE(log.contains("\n2026-01-01T00:00:00.000Z corv-sync-server: stopped"));
    // None of these four code points may appear raw in the log, since they could be read as line
    // ends.
    for (const char16_t separator : {u'\u0085', u'\u009b', u'\u2028', u'\u2029'})
        EXPECT_FALSE(log.contains(QChar(separator))) << int(separator);
    EXPECT_TRUE(
        log.contains(R"(failed login for "x\n2026-01-01T00:00:00.000Z corv-sync-server: )"
                     R"(stopped\r\x1b[2J\x7f\\\u0085\u009b\u2028\u2029!" (1 in the last 60 s))"))
        << log.toStdString();
}

TEST(ServerLimitTest, RegistrationsAreLimitedPerAddress) {
    // Allows three registrations per hour from one address; every client here connects from the
    // same loopback address.
    SyncServerProcess server({"--max-registrations-per-hour", "3"});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    for (int i = 0; i < 3; ++i)
        http.session("user" + std::to_string(i), "secret", true);
    const auto refused =
        http.post("/auth/register", json{{"user", "user3"}, {"password", "secret"}});
    // The fourth registration from the same address is refused with 429, even though the name is
    // new.
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"], "too_many_attempts");
    // Logging in is not a registration.
    http.session("user0", "secret", false);
}

// A server told to serve other classes serves exactly those; a schema file it cannot take stops
// it before it serves anyone.
TEST(ServedSchemaTest, AnotherSchemaReplacesTheProgramsClassesAndABadOneStopsTheServer) {
    corvtest::ScratchDir dir;
    const QString schema = dir.file("schema.json");
    const QString broken = dir.file("broken.json");
    // Two schema files. The first defines one class with a key and a text field; the second
    // declares a field of a type the server does not know.
    for (const auto& [path, text] :
         {std::pair{
              schema,
              R"({"classes": [{"name": "Note", "fields": {"id": "key", "text": "string"}}]})"},
          std::pair{broken, R"({"classes": [{"name": "Note", "fields": {"id": "uuid"}}]})"}}) {
        QFile file(path);
        // ASSERT inside the loop stops the test before the server starts with a schema that was
        // not written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    SyncServerProcess server({"--schema", schema});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const std::string token = http.session("pat", "secret", true)["access_token"];
    const auto push = [&](const json& op, int seq) {
        return http.post("/realms/~/ZiZov/push", pushBody("c1", seq, {op}), token);
    };
    // The class defined in the file is accepted.
    EXPECT_EQ(push({{"op", "create"},
                    {"class", "Note"},
                    {"pk", "n1"},
                    {"fields", {{"id", "n1"}, {"text", "hi"}}}},
                   1)
                  .status,
              200);
    // ClientItem, which other tests write freely, is refused under the file's schema, so the file
    // replaces the program's classes rather than adding to them. Seq 2 follows on, so the 400 is
    // not a sequence gap.
    EXPECT_EQ(push({{"op", "create"},
                    {"class", "ClientItem"},
                    {"pk", "c1"},
                    {"fields", {{"id", "c1"}, {"name", "Acme"}}}},
                   2)
                  .status,
              400);

    SyncServerProcess refused({"--schema", broken});
    // The broken file keeps the server from starting, and the log names the bad type.
    EXPECT_FALSE(refused.start());
    EXPECT_TRUE(refused.log().contains("unknown type")) << refused.log().toStdString();
}

// A connection that stalls is closed by a deadline: in the TLS handshake, or
// in the middle of a request's header (options, set short here).
TEST(ServerLimitTest, StalledConnectionsAreClosedByDeadlines) {
    // The handshake deadline is 1 s and the header deadline 2 s, short enough for the test to wait
    // them out.
    SyncServerProcess server({"--handshake-timeout", "1", "--header-timeout", "2"});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    synctest::LoadClient load(server.port(), server.caFile().toStdString());
    // Bounds the test only: a deadline that did not fire shows as -1 ms.
    const auto limit = std::chrono::seconds(20);
    // Sends three bytes that begin a handshake but never finish it.
    auto inHandshake = std::async(std::launch::async, [&] {
        return load.timeUntilClosed(false, std::string("\x16\x03\x01", 3), limit);
    });
    auto inHeader = std::async(std::launch::async, [&] {
        // A request line and a header line with no terminating blank line, so the header is never
        // complete.
        return load.timeUntilClosed(true, "GET /realms/~/ZiZov/changes HTTP/1.1\r\nHost: a", limit);
    });
    // A timer fires no earlier than it was set for, however loaded the machine.
    const std::pair<std::future<std::chrono::milliseconds>*, std::chrono::seconds> closings[] = {
        {&inHandshake, std::chrono::seconds(1)}, {&inHeader, std::chrono::seconds(2)}};
    // Each close must come no sooner than its deadline. A connection never closed within the 20 s
    // bound reports -1 ms and fails the check.
    for (const auto& [closed, deadline] : closings)
        EXPECT_GE(closed->get(), deadline);
    load.stop();
}

// A server that may open no more files closes idle databases to open others; when none is idle
// it tells the client to come back rather than failing.
TEST(ServerLimitTest, RunningOutOfFilesIsAnswered503WithRetryAfter) {
    SyncServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const auto http = [&server] {
        return ProtocolClient(server.port(), server.caFile().toStdString());
    };
    // Registered while the server has no file limit, so the account exists before the limit is
    // set.
    const std::string token = http().session("olga@example.com", "uid-olga", true)["access_token"];
    server.stop();
    // Room for the one connection of a request, not for a database (three files) as well.
    ASSERT_TRUE(server.start());
    // The number of files an idle server holds with no limit set, measured on a fresh start.
    const int idle = server.openFiles();
    ASSERT_GT(idle, 0);
    server.stop();
    // Two more than idle: room for the request's connection, but too little to open a database
    // too.
    server.setOpenFileLimit(idle + 2);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const auto refused =
        http().post("/realms/~/ZiZov/push", pushBody("o", 1, {createClientOp("A")}), token);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body.value("error", ""), "server_busy");
    // The client is told to come back in 5 seconds.
    EXPECT_EQ(refused.retryAfter, "5");

    // Nothing was written: with room again the same push is the first.
    server.stop();
    server.setOpenFileLimit(0);
    ASSERT_TRUE(server.start());
    // With the limit lifted, the same push at seq 1 is acknowledged as version 1, so the refused
    // push consumed neither a seq nor a version.
    EXPECT_EQ(
        http().post("/realms/~/ZiZov/push", pushBody("o", 1, {createClientOp("A")}), token).body,
        (json{{"acked", 1}, {"version", 1}}));
}

// With every descriptor taken, a new connection is still answered at once: idle databases are
// closed to take it, and when none is idle its client is told to come back.
TEST(ServerLimitTest, AtTheDescriptorLimitNewConnectionsAreAnsweredAtOnce) {
    // In the first scenario eight users leave databases open, more than fit, so idle ones must be
    // closed to answer with 200 and no Retry-After. In the second nothing is open but the silent
    // connections, so nothing can be freed and the answer is 503 with Retry-After 5.
    const struct {
        const char* name;
        int usersWithDatabases;
        int status;
        const char* retryAfter;
    } cases[] = {{"idle databases hold the descriptors", 8, 200, ""},
                 {"open connections hold every descriptor", 0, 503, "5"}};
    for (const auto& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        SyncServerProcess server;
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        // At three files a database, 20 extra descriptors hold six databases (18 files) but not a
        // seventh (21).
        const int limit = server.openFiles() + 20; // room for six databases
        server.stop();
        server.setOpenFileLimit(limit);
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ProtocolClient http(server.port(), server.caFile().toStdString());
        const std::string token = http.session("pia", "secret", true)["access_token"];
        // Each user's push opens that user's database. With eight users the server already has to
        // close idle ones just to accept these pushes.
        for (int user = 0; user < scenario.usersWithDatabases; ++user) {
            const std::string other =
                http.session("user" + std::to_string(user), "secret", true)["access_token"];
            ASSERT_EQ(
                http.post("/realms/~/ZiZov/push", pushBody("u", 1, {createClientOp("A")}), other)
                    .status,
                200);
        }
        // Declared inside the scenario, so its descriptors are closed before the next scenario
        // starts its own server.
        SilentConnections silent;
        ASSERT_TRUE(silent.takeEveryFreeDescriptor(server));

        const auto started = std::chrono::steady_clock::now();
        const auto reply = http.get("/realms/~/ZiZov/changes?after=0&wait=0", token);
        // Under one second, and so well before the silent connections' handshake deadline frees
        // anything: the server answers at once rather than waiting for a descriptor.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(reply.status, scenario.status) << reply.body.dump();
        EXPECT_EQ(reply.retryAfter, scenario.retryAfter);
        EXPECT_LT(took.count(), 1.0);
    }
}

// Whatever the umask, the accounts (password hashes) and every user's records are for the
// server's own user alone, and a data folder left open to others is closed at start.
TEST(ServerDataTest, DataIsReadableByTheServersUserAloneWhateverTheUmask) {
    SyncServerProcess server;
    // umask 0 while making the folder and starting the server, so the folder is created 0777 and
    // the server process inherits the same umask. The old mask is put back straight after.
    const mode_t umask = ::umask(0);
    ASSERT_TRUE(QDir().mkpath(server.dataDir())); // 0777: left open by an earlier version
    const bool started = server.start();
    ::umask(umask);
    ASSERT_TRUE(started) << server.log().toStdString();
    // The server reports that it tightened the folder's mode from 777 to 700.
    EXPECT_TRUE(server.log().contains("made the data folder " + server.dataDir() +
                                      " private (it was 777, now 700)"))
        << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const json session = http.session("quinn", "secret", true);
    ASSERT_EQ(http.post("/realms/~/ZiZov/push", pushBody("q", 1, {createClientOp("A")}),
                        session["access_token"])
                  .status,
              200);

    const QString userDir = "users/" + QString::fromStdString(session["identity"]);
    QStringList expected;
    // Each database is expected with its -wal and -shm files beside it, as SQLite keeps them in
    // write-ahead log mode.
    for (const QString& database : {QString("accounts.sqlite"), userDir + "/ZiZov.sqlite"})
        expected << database << database + "-wal" << database + "-shm";
    QStringList seen;
    const QDir data(server.dataDir());
    // In Qt, ReadUser, WriteUser and ExeUser are the same bits as the owner's for the current
    // user, so this is exactly mode 0700.
    EXPECT_EQ(QFileInfo(server.dataDir()).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadUser |
                                                             QFile::WriteUser | QFile::ExeUser);
    // Walks every entry below the data folder, hidden ones included, at every depth.
    for (QDirIterator it(server.dataDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        // lstat, not stat, so a symbolic link is checked itself rather than the file it points to.
        struct stat info {};
        ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
        const QString name = data.relativeFilePath(path);
        // Masking with 07777 keeps the setuid, setgid and sticky bits as well as the permissions:
        // directories must be exactly 0700 and everything else exactly 0600.
        EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0700u : 0600u)
            << name.toStdString();
        if (!S_ISDIR(info.st_mode))
            seen << name;
    }
    // Each expected file must exist; further files are allowed as long as their modes passed
    // above.
    for (const QString& file : expected)
        EXPECT_TRUE(seen.contains(file)) << file.toStdString();
}

// A crowd of logins cannot make the server hash without bound: each hash
// takes 64 MiB, and only a few run at once while the rest wait or are told
// to come back.
TEST(ServerLimitTest, PasswordHashesRunBoundedInNumber) {
    SyncServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    constexpr int logins = 100;
    std::vector<int> statuses(logins);
    std::vector<std::thread> crowd;
    // A hundred different unknown names, so the per-name limit on failed logins refuses none of
    // them with 429.
    for (int i = 0; i < logins; ++i)
        crowd.emplace_back([&server, i, &statuses] {
            ProtocolClient http(server.port(), server.caFile().toStdString());
            statuses[std::size_t(i)] =
                http.post("/auth/login",
                          json{{"user", "nobody" + std::to_string(i)}, {"password", "p"}})
                    .status;
        });
    for (auto& login : crowd)
        login.join();
    // Each login is refused as a bad login or told to come back later; no other answer is
    // accepted.
    for (const int status : statuses)
        EXPECT_TRUE(status == 401 || status == 503) << status;
    // The peak is under 400 MiB; seven hashes at once would take 448 MiB on their own.
    EXPECT_LT(server.peakResidentKilobytes(), 400 * 1024);
}

// Waiting pulls and connections that send their headers slowly hold no
// thread: far more of them than a thread per connection would allow leave
// ordinary requests answered at once, and a push still wakes every pull.
TEST(ServerLoadTest, WaitingPullsAndSlowHeadersLeaveOrdinaryRequestsAnswered) {
    // Raises this test process's own file limit, since it holds 700 connections open at once.
    synctest::raiseOpenFileLimit();
    // Raises the per-user pull limit and the per-address connection limit, so 400 pulls and 300
    // slow connections from one address are held rather than refused.
    SyncServerProcess server(
        {"--max-pulls-per-user", "1000", "--max-connections-per-address", "2000"});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const std::string token = http.session("lou@example.com", "uid-lou", true)["access_token"];

    synctest::LoadClient load(server.port(), server.caFile().toStdString());
    constexpr int pulls = 400;
    constexpr int slow = 300;
    // Each pull waits for a change after the current version; all 400 must be held open within 30
    // seconds.
    ASSERT_EQ(load.holdWaitingPulls(pulls, "/realms/~/ZiZov/changes?wait=25000&after=", token, 50,
                                    std::chrono::seconds(30)),
              pulls);
    // 300 connections that send their headers slowly.
    ASSERT_EQ(
        load.holdSlowHeaders(slow, std::chrono::milliseconds(200), 50, std::chrono::seconds(30)),
        slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last pulls reach the server

    // Answered while every pull still waits: not queued behind them, however busy the machine
    // (the load benchmark measures how fast).
    const auto ordinary = http.get("/realms/~/ZiZov/changes?after=0&wait=0", token);
    EXPECT_EQ(ordinary.status, 200);
    // No pull has been answered yet, so the ordinary request was answered while all 400 still
    // waited.
    EXPECT_EQ(load.answers(), 0);

    // A push moves the version, which must wake every waiting pull; the loop allows ten seconds
    // for all 400 answers to arrive.
    ASSERT_EQ(
        http.post("/realms/~/ZiZov/push", pushBody("l", 1, {createClientOp("W")}), token).status,
        200);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (load.answers() < pulls && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(load.answers(), pulls);
    // None of the held connections failed.
    EXPECT_EQ(load.failures(), 0);
    load.stop();
}

// Memory a request took is given back once the server is idle, whether or not a client stays
// connected (every signed-in client keeps a waiting pull open), with no further request.
TEST(ServerLoadTest, AnIdleServerGivesMemoryBackWithoutAnotherRequest) {
    SyncServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const std::string token = http.session("rita", "secret", true)["access_token"];
    synctest::LoadClient waiting(server.port(), server.caFile().toStdString());
    // One pull held open, so the server stays connected while it is idle.
    ASSERT_EQ(waiting.holdWaitingPulls(1, "/realms/~/ZiZov/changes?wait=25000&after=", token, 1,
                                       std::chrono::seconds(10)),
              1);
    // Lets the server settle after startup and the pull before taking the baseline.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long before = server.residentKilobytes();

    // A large body is read and parsed, then refused with 400, so it takes memory without writing
    // anything.
    EXPECT_EQ(http.post("/realms/~/ZiZov/push", synctest::pushFilledWith("{}"), token).status, 400);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = server.residentKilobytes();
    // Three seconds later, with no further request sent, resident memory must be no more than
    // twice the baseline.
    EXPECT_LE(after, 2 * before) << "KiB before " << before << ", after " << after;
    // The refused push moved no version, so the waiting pull was never woken.
    EXPECT_EQ(waiting.answers(), 0);
    waiting.stop();
}

// Sixteen users sending the largest bodies without pause hold up no other user's pull: its token
// is checked and its database read without waiting for their bodies to be parsed; nor the
// refresh of a token.
TEST(ServerLoadTest, APullIsNotHeldBehindOtherUsersLargeBodies) {
    SyncServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const json session = http.session("sam", "secret", true);
    const std::string token = session["access_token"];
    constexpr int senders = 16;
    std::vector<std::string> tokens;
    for (int i = 0; i < senders; ++i)
        tokens.push_back(
            http.session("sender" + std::to_string(i), "secret", true)["access_token"]);

    // The same large body for every sender, refused with 400 each time it is sent.
    const std::string body = synctest::pushFilledWith("{}");
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> crowd;
    const auto stopAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const std::string& sender : tokens)
        crowd.emplace_back([&, sender] {
            ProtocolClient own(server.port(), server.caFile().toStdString());
            // Each sender pushes without pause until the timing is done or 30 seconds pass,
            // counting every 400 it gets back.
            while (!done && std::chrono::steady_clock::now() < stopAt)
                refused += own.post("/realms/~/ZiZov/push", body, sender).status == 400;
        });
    // Timing starts only once at least 16 refusals have arrived, so the senders are already busy.
    while (refused < senders && std::chrono::steady_clock::now() < stopAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // A pull, and the refresh of a token, ten times each.
    std::vector<double> pullsMs;
    std::vector<double> refreshesMs;
    // Runs one request, expects 200, records its time in ms, then pauses 50 ms so the samples are
    // spread out.
    const auto timed = [](std::vector<double>& took, const std::function<int()>& request) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(request(), 200);
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    for (int i = 0; i < 10; ++i) {
        timed(pullsMs,
              [&] { return http.get("/realms/~/ZiZov/changes?after=0&wait=0", token).status; });
        timed(refreshesMs, [&] {
            // The same refresh token is used ten times and each use must get 200.
            return http.post("/auth/refresh", json{{"refresh_token", session["refresh_token"]}})
                .status;
        });
    }
    done = true;
    for (auto& sender : crowd)
        sender.join();
    // Held behind the bodies, the median was over a second; answered beside them, a few ms
    // (a bound with room for a busy machine).
    for (auto* took : {&pullsMs, &refreshesMs}) {
        // After sorting, index size/2 is the median; with ten samples that is the sixth smallest.
        std::sort(took->begin(), took->end());
        EXPECT_LT((*took)[took->size() / 2], 400.0) << (took == &pullsMs ? "pulls" : "refreshes");
    }
    // More refusals than senders, so the senders were still pushing while the times were measured.
    EXPECT_GT(refused, senders);
}

TEST(ServerTokenTest, ExpiredTokenIsRefusedUntilRefreshed) {
    // Access tokens live one second; the 2.1 s sleep below takes the token past that.
    SyncServerProcess server({"--token-lifetime", "1"});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const json session = http.session("gina@example.com", "uid-gina", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    const auto expired = http.get("/realms/~/ZiZov/changes?after=0", session["access_token"]);
    // An expired token gets its own error, token_expired, not invalid_token.
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body["error"], "token_expired");

    const auto refreshed =
        http.post("/auth/refresh", json{{"refresh_token", session["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200);
    // A refresh keeps the identity and gives a new access token that works.
    EXPECT_EQ(refreshed.body["identity"], session["identity"]);
    EXPECT_EQ(http.get("/realms/~/ZiZov/changes?after=0", refreshed.body["access_token"]).status,
              200);
    // A refresh token the server never issued is refused.
    EXPECT_EQ(http.post("/auth/refresh", json{{"refresh_token", "forged"}}).status, 401);

    // Stopped before the log is read, so the line it writes on stopping is already there.
    server.stop();
    const QString log = server.log();
    EXPECT_TRUE(log.contains("started on 127.0.0.1:"));
    EXPECT_TRUE(log.contains("refused GET /realms/~/ZiZov/changes 401 token_expired"));
    EXPECT_TRUE(log.contains("stopped"));
}

} // namespace
