#include "SyncHttpServer.h"

#include "../common/SyncProtocol.h"
#include "ServerLog.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>
#include <regex>
#include <thread>

namespace syncserver {

namespace {

using nlohmann::json;
namespace protocol = syncprotocol;
namespace error = syncprotocol::error;

constexpr int threadCount = 128; // each open connection holds a thread

void sendJson(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body, "application/json");
}

// The reason of the refusal being answered on this thread, for the log line:
// by the time the logger runs, the body may be compressed.
thread_local std::string refusalReason;

void sendError(httplib::Response& response, const ApiError& failure) {
    refusalReason = failure.code + ": " + failure.message;
    if (failure.retryAfterSeconds > 0)
        response.set_header("Retry-After", std::to_string(failure.retryAfterSeconds));
    sendJson(response, failure.status,
             json{{"error", failure.code}, {"message", failure.message}}.dump());
}

void sendGrant(httplib::Response& response, const SessionGrant& grant) {
    sendJson(response, 200,
             json{{"identity", grant.identity},
                  {"user", grant.userName},
                  {"access_token", grant.accessToken},
                  {"refresh_token", grant.refreshToken},
                  {"expires_in", grant.expiresIn}}
                 .dump());
}

ApiError malformed(const std::string& message) {
    return {400, error::malformedRequest, message};
}

std::optional<std::int64_t> parseCount(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0)
        return std::nullopt;
    return value;
}

bool isPlainName(const std::string& text) {
    static const std::regex pattern("[A-Za-z0-9_-]{1,64}");
    return std::regex_match(text, pattern);
}

// A default body for refusals the library makes itself (unknown path, body
// too large, unparsable request).
ApiError libraryRefusal(int status) {
    switch (status) {
    case 404:
        return {404, error::notFound, "no such endpoint"};
    case 413:
        return {413, error::tooLarge,
                "the request is larger than " + std::to_string(protocol::maxRequestBytes) +
                    " bytes"};
    default:
        return {status, error::malformedRequest, "the request could not be read"};
    }
}

// Checked inside each handler, after the library read the body: a refusal
// before that would leave the body on a kept-alive connection.
std::optional<ApiError> protocolMismatch(const httplib::Request& request) {
    const std::string asked = request.get_header_value(protocol::versionHeader);
    if (asked == std::to_string(protocol::version))
        return std::nullopt;
    return ApiError{400, error::unsupportedProtocol,
                    "this server speaks sync protocol " + std::to_string(protocol::version) +
                        ", the request asked for " + (asked.empty() ? std::string("none") : asked)};
}

// Counts a request as being handled while it lives.
class HandlingScope {
public:
    explicit HandlingScope(std::atomic<int>& count) : count_(count) { ++count_; }
    ~HandlingScope() { --count_; }
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

private:
    std::atomic<int>& count_;
};

// Wraps a route: it counts as being handled, and refuses a protocol version
// it does not speak.
template <class Handler>
httplib::Server::Handler speakingProtocol(std::atomic<int>& handling, Handler handler) {
    return [&handling, handler](const httplib::Request& request, httplib::Response& response) {
        HandlingScope scope(handling);
        if (auto mismatch = protocolMismatch(request))
            return sendError(response, *mismatch);
        handler(request, response);
    };
}

} // namespace

SyncHttpServer::SyncHttpServer(const ServerOptions& options)
    : options_(options),
      accounts_((std::filesystem::path(options.dataDir) / "accounts.sqlite").string(),
                std::chrono::seconds(options.tokenLifetimeSeconds),
                std::chrono::seconds(options.refreshLifetimeSeconds)),
      databases_(std::filesystem::path(options.dataDir) / "users"),
      http_(
          std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str())) {
    addRoutes();
}

SyncHttpServer::~SyncHttpServer() = default;

std::variant<int, std::string> SyncHttpServer::bind() {
    if (!http_->is_valid())
        return "cannot load the certificate " + options_.certFile + " or the key " +
               options_.keyFile;
    const int port = options_.port == 0
                         ? http_->bind_to_any_port(options_.host)
                         : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port <= 0)
        return "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return port;
}

void SyncHttpServer::run() {
    http_->listen_after_bind();
}

void SyncHttpServer::stop() {
    databases_.wakeAll();
    http_->stop();
}

bool SyncHttpServer::waitUntilIdle(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (handling_ > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SyncHttpServer::addRoutes() {
    auto& http = *http_;
    http.new_task_queue = [] { return new httplib::ThreadPool(threadCount); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(30);
    http.set_payload_max_length(static_cast<size_t>(protocol::maxRequestBytes));

    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            sendError(response, libraryRefusal(response.status));
    });
    http.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr ep) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logLine("internal error in " + request.method + " " + request.path + ": " + what);
            sendError(response, {500, error::internal, "the server failed; nothing was written"});
        });
    http.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        if (response.status >= 400)
            logLine("refused " + request.method + " " + request.path + " " +
                    std::to_string(response.status) + " " +
                    (refusalReason.empty() ? std::string("(no reason)") : refusalReason));
        refusalReason.clear();
    });

    using Request = const httplib::Request&;
    using Response = httplib::Response&;
    http.Post(protocol::registerPath,
              speakingProtocol(handling_, [this](Request request, Response response) {
                  handleCredentials(request, response, true);
              }));
    http.Post(protocol::loginPath,
              speakingProtocol(handling_, [this](Request request, Response response) {
                  handleCredentials(request, response, false);
              }));
    http.Post(protocol::refreshPath,
              speakingProtocol(handling_, [this](Request request, Response response) {
                  handleRefresh(request, response);
              }));
    const std::string realm = std::string(protocol::realmsPrefix) + "/([^/]+)/([^/]+)";
    http.Post(realm + "/push",
              speakingProtocol(handling_, [this](Request request, Response response) {
                  handlePush(request, response);
              }));
    http.Get(realm + "/changes",
             speakingProtocol(handling_, [this](Request request, Response response) {
                 handleChanges(request, response);
             }));
}

void SyncHttpServer::handleCredentials(const httplib::Request& request, httplib::Response& response,
                                       bool registering) {
    json body = json::parse(request.body, nullptr, false);
    const bool wellFormed = body.is_object() && body.value("user", json()).is_string() &&
                            body.value("password", json()).is_string();
    if (!wellFormed)
        return sendError(
            response, malformed("the body must be a JSON object with \"user\" and \"password\""));
    const std::string user = body["user"];
    const std::string password = body["password"];
    if (user.empty() || user.size() > 256 || password.empty() || password.size() > 1024)
        return sendError(response, malformed("the user name and the password must not be empty"));

    auto result =
        registering ? accounts_.registerUser(user, password) : accounts_.logIn(user, password);
    if (auto* failure = std::get_if<ApiError>(&result))
        return sendError(response, *failure);
    sendGrant(response, std::get<SessionGrant>(result));
}

void SyncHttpServer::handleRefresh(const httplib::Request& request, httplib::Response& response) {
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.value("refresh_token", json()).is_string())
        return sendError(response,
                         malformed("the body must be a JSON object with \"refresh_token\""));
    auto result = accounts_.refresh(body["refresh_token"]);
    if (auto* failure = std::get_if<ApiError>(&result))
        return sendError(response, *failure);
    sendGrant(response, std::get<SessionGrant>(result));
}

std::variant<std::shared_ptr<UserDatabase>, ApiError>
SyncHttpServer::authorizedDatabase(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    if (header.rfind(scheme, 0) != 0)
        return ApiError{401, error::invalidToken, "the request carries no bearer token"};
    auto owner = accounts_.authenticate(header.substr(scheme.size()));
    if (auto* failure = std::get_if<ApiError>(&owner))
        return *failure;
    const std::string& identity = std::get<std::string>(owner);
    const std::string asked = request.matches[1];
    const std::string name = request.matches[2];
    if (asked != "~" && asked != identity)
        return ApiError{403, error::forbidden, "this token gives no access to another user's data"};
    if (!isPlainName(name))
        return ApiError{404, error::notFound, "no database of that name"};
    return databases_.open(identity, name);
}

void SyncHttpServer::handlePush(const httplib::Request& request, httplib::Response& response) {
    auto database = authorizedDatabase(request);
    if (auto* failure = std::get_if<ApiError>(&database))
        return sendError(response, *failure);
    auto parsed = parsePushRequest(request.body);
    if (auto* problem = std::get_if<std::string>(&parsed))
        return sendError(response, malformed(*problem));
    const PushResult result =
        std::get<std::shared_ptr<UserDatabase>>(database)->push(std::get<PushRequest>(parsed));
    sendJson(response, 200, json{{"acked", result.acked}, {"version", result.version}}.dump());
}

void SyncHttpServer::handleChanges(const httplib::Request& request, httplib::Response& response) {
    auto found = authorizedDatabase(request);
    if (auto* failure = std::get_if<ApiError>(&found))
        return sendError(response, *failure);
    auto& database = std::get<std::shared_ptr<UserDatabase>>(found);

    const auto after = parseCount(request.get_param_value("after"));
    const auto wait = request.has_param("wait") ? parseCount(request.get_param_value("wait"))
                                                : std::optional<std::int64_t>(0);
    if (!after || !wait || *wait > protocol::maxWaitMs)
        return sendError(response, malformed("\"after\" must be a version and \"wait\" at most " +
                                             std::to_string(protocol::maxWaitMs) + " ms"));
    if (const auto current = database->version(); *after > current)
        return sendError(response, malformed("version " + std::to_string(*after) +
                                             " is beyond this database's version " +
                                             std::to_string(current)));

    const ChangesPage page = database->changesAfter(*after, std::chrono::milliseconds(*wait));
    // The stored instructions are JSON already; they are spliced in unparsed.
    std::string body = "{\"version\":" + std::to_string(page.version) +
                       ",\"more\":" + (page.more ? "true" : "false") + ",\"changesets\":[";
    for (std::size_t i = 0; i < page.changesets.size(); ++i) {
        const auto& changeset = page.changesets[i];
        if (i > 0)
            body += ',';
        body += "{\"version\":" + std::to_string(changeset.version) +
                ",\"client\":" + json(changeset.client).dump() +
                ",\"seq\":" + std::to_string(changeset.seq) + ",\"ops\":" + changeset.ops + "}";
    }
    body += "]}";
    sendJson(response, 200, body);
}

} // namespace syncserver
