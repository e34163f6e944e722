#include "SyncHttpServer.h"

#include "../common/SyncProtocol.h"
#include "AccountStore.h"
#include "JsonBody.h"
#include "LoginRateLimiter.h"
#include "PushRequest.h"
#include "ServerLog.h"
#include "TlsStream.h"
#include "UserDatabaseRegistry.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <openssl/ssl.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace syncserver {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;
namespace protocol = syncprotocol;
namespace error = syncprotocol::error;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Pool = asio::thread_pool;
using Strand = asio::strand<Pool::executor_type>;

constexpr auto withError = asio::as_tuple(asio::use_awaitable);

// The other deadlines of a connection are options.
constexpr std::chrono::seconds writeTimeout{30};
constexpr std::uint32_t headerLimit = 16 * 1024;
// What is read and dropped of a refused body before the connection closes.
constexpr std::chrono::seconds drainTimeout{10};
constexpr std::size_t drainLimit = 2 * protocol::maxRequestBytes;
// Credentials fit in far less; their bodies are parsed on the event loop.
constexpr std::size_t credentialsBodyLimit = 16 * 1024;
// The first bytes of the next request are read in pieces this small, so an
// idle connection holds little.
constexpr std::size_t idleReadBytes = 1024;

// Once at least as many connections have closed since the memory was last
// given back to the system as are still open (the crowd has at least halved),
// and at least this many, it is given back again: the allocator keeps freed
// memory otherwise, long after a crowd has gone. It is given back as well once
// no request has been answered and no connection closed for this while, so an
// idle server holds no more than it needs, whoever stays connected.
constexpr int trimAfterClosedConnections = 64;
constexpr std::chrono::seconds trimWhenQuietFor{1};
constexpr int socketStatesBatch = 256;

// Pushes, parsed and written; pulls read on as many threads of their own, so
// that a crowd of large bodies holds up no pull.
constexpr int workerThreads = 4;
// Each argon2 hash takes 64 MiB while it runs: at most this many at once, and
// at most maxQueuedHashes waiting for them.
constexpr int hashThreads = 2;
constexpr int maxQueuedHashes = 64;
// Requests of one user being worked on (waiting pulls aside).
constexpr int maxRequestsPerUser = 16;
constexpr auto idleDatabaseAfter = std::chrono::minutes(5);
constexpr auto sweepEvery = std::chrono::seconds(30);
constexpr std::chrono::seconds registrationWindow{3600};
// When no database can be closed to open another one.
constexpr int outOfFilesRetrySeconds = 5;
// A connection taken on the reserve descriptor is answered within this.
constexpr std::chrono::seconds outOfFilesAnswerTimeout{2};

// What a handler answers; `refusal` is the log's reason for a status >= 400.
struct Answer {
    int status = 200;
    std::string body;
    int retryAfterSeconds = 0;
    std::string refusal;
};

// `details`: further fields of the body, for a client that acts on more than the code.
Answer refusal(const ApiError& failure, json details = json::object()) {
    details["error"] = failure.code;
    details["message"] = failure.message;
    return {failure.status, details.dump(), failure.retryAfterSeconds,
            failure.code + ": " + failure.message};
}

Answer ok(std::string body) {
    return {200, std::move(body), 0, {}};
}

Answer grantAnswer(const SessionGrant& grant) {
    return ok(json{{"identity", grant.identity},
                   {"user", grant.userName},
                   {"access_token", grant.accessToken},
                   {"refresh_token", grant.refreshToken},
                   {"expires_in", grant.expiresIn}}
                  .dump());
}

ApiError malformed(const std::string& message) {
    return {400, error::malformedRequest, message};
}

ApiError tooLarge(std::size_t limit) {
    return {413, error::tooLarge, "the request is larger than " + std::to_string(limit) + " bytes"};
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0)
        return std::nullopt;
    return value;
}

// The raw value of `name` in a query string; nullopt when absent.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool isPlainName(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return false;
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '~')
            return false;
    return true;
}

// "/realms/<owner>/<name>/<action>"
struct RealmTarget {
    std::string owner;
    std::string name;
    std::string action;
};

std::optional<RealmTarget> parseRealmPath(std::string_view path) {
    const std::string_view prefix = protocol::realmsPrefix;
    if (path.substr(0, prefix.size()) != prefix || path.size() == prefix.size() ||
        path[prefix.size()] != '/')
        return std::nullopt;
    path.remove_prefix(prefix.size() + 1);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        const auto slash = path.find('/');
        if ((slash == std::string_view::npos) != (i == 2))
            return std::nullopt;
        parts[i] = path.substr(0, slash);
        if (!isPlainName(parts[i]))
            return std::nullopt;
        path.remove_prefix(i == 2 ? path.size() : slash + 1);
    }
    return RealmTarget{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

// The stored instructions are JSON already; they are spliced in unparsed.
std::string pageBody(const ChangesPage& page) {
    std::string body = "{\"version\":" + std::to_string(page.version) +
                       ",\"more\":" + (page.more ? "true" : "false");
    if (page.base)
        body += ",\"base\":{\"client\":" + json(page.base->first).dump() +
                ",\"seq\":" + std::to_string(page.base->second) + "}";
    body += ",\"changesets\":[";
    for (std::size_t i = 0; i < page.changesets.size(); ++i) {
        const auto& changeset = page.changesets[i];
        if (i > 0)
            body += ',';
        body += "{\"version\":" + std::to_string(changeset.version) +
                ",\"client\":" + json(changeset.client).dump() +
                ",\"seq\":" + std::to_string(changeset.seq);
        if (changeset.origin)
            body += ",\"origin\":{\"client\":" + json(changeset.origin->first).dump() +
                    ",\"seq\":" + std::to_string(changeset.origin->second) + "}";
        body += ",\"ops\":" + changeset.ops + "}";
    }
    body += "]}";
    return body;
}

std::optional<ApiError> protocolMismatch(const Request& request) {
    const auto asked = request[protocol::versionHeader];
    if (asked == std::to_string(protocol::version))
        return std::nullopt;
    const std::string shown =
        asked.empty() ? std::string("none") : std::string(asked.substr(0, 32));
    return ApiError{400, error::unsupportedProtocol,
                    "this server speaks sync protocol " + std::to_string(protocol::version) +
                        ", the request asked for " + shown};
}

// Runs `work` on `executor` and resumes the caller on its own executor with
// the result (or the exception).
template <class Executor, class Work>
asio::awaitable<std::invoke_result_t<Work&>> runOn(Executor executor, Work work) {
    using Result = std::invoke_result_t<Work&>;
    Result result = co_await asio::co_spawn(
        executor,
        [work = std::move(work)]() mutable -> asio::awaitable<Result> { co_return work(); },
        asio::use_awaitable);
    co_return result;
}

// Counts one use of `key` in `counts` while it lives; event loop only.
class CountedUse {
public:
    CountedUse(std::map<std::string, int>& counts, std::string key)
        : counts_(counts), key_(std::move(key)) {
        count_ = ++counts_[key_];
    }
    ~CountedUse() {
        if (auto it = counts_.find(key_); it != counts_.end() && --it->second <= 0)
            counts_.erase(it);
    }
    CountedUse(const CountedUse&) = delete;
    CountedUse& operator=(const CountedUse&) = delete;
    int count() const { return count_; }

private:
    std::map<std::string, int>& counts_;
    std::string key_;
    int count_ = 0;
};

class CountedScope {
public:
    explicit CountedScope(std::atomic<int>& count) : count_(count) { ++count_; }
    ~CountedScope() { --count_; }
    CountedScope(const CountedScope&) = delete;
    CountedScope& operator=(const CountedScope&) = delete;

private:
    std::atomic<int>& count_;
};

} // namespace

class SyncHttpServer::Impl {
public:
    explicit Impl(const ServerOptions& options);
    ~Impl();

    std::variant<int, std::string> bind();
    void run();
    void stop();

    std::atomic<int> handling{0};

private:
    asio::awaitable<void> acceptLoop();
    // After a failed accept: whether a descriptor could be freed for it.
    asio::awaitable<bool> freeDescriptor(const boost::system::error_code& acceptError);
    void holdReserve();
    void reserveSocketStates();
    asio::awaitable<void> sweepLoop();
    // Gives memory back once requests have stopped for a while.
    void noteActivity();
    asio::awaitable<void> trimWhenQuiet();
    // `outOfFiles`: taken on the reserve descriptor; its request is answered
    // 503 at once, and the descriptor reserved again when it closes.
    asio::awaitable<void> serve(tcp::socket socket, bool outOfFiles = false);
    asio::awaitable<Answer> handle(const Request& request, const std::string& address);
    asio::awaitable<Answer> handleCredentials(const Request& request, const std::string& address,
                                              bool registering);
    asio::awaitable<Answer> handleRefresh(const Request& request);
    asio::awaitable<Answer> handlePush(const Request& request, const RealmTarget& realm);
    asio::awaitable<Answer> handleChanges(const Request& request, const RealmTarget& realm,
                                          std::string_view query);
    // On shortJobs_: the identity whose database the request may use.
    std::variant<std::string, ApiError> authorize(const Request& request, const RealmTarget& realm);
    // One user's pushes run one at a time on workers_, and their pulls' reads
    // one at a time on readers_ (the database itself orders reads and writes).
    struct UserStrands {
        Strand pushes;
        Strand reads;
    };
    UserStrands& strandsFor(const std::string& identity);

    const ServerOptions options_;
    AccountStore accounts_;
    UserDatabaseRegistry databases_;
    LoginRateLimiter registrations_;

    // Counts one open connection while it lives; gives memory back when the
    // connections have dropped sharply.
    class OpenConnection {
    public:
        explicit OpenConnection(Impl& server);
        ~OpenConnection();
        OpenConnection(const OpenConnection&) = delete;
        OpenConnection& operator=(const OpenConnection&) = delete;

    private:
        Impl& server_;
    };

    // Touched on the event loop only.
    bool stopping_ = false;
    int connections_ = 0;
    int closedSinceTrim_ = 0;
    int socketStates_ = 0;
    bool trimPending_ = false;
    std::chrono::steady_clock::time_point lastActivity_;
    // Held so that a client can be told to come back when every other one is
    // in use; -1 while its place is given to such a connection (reserveInUse_)
    // or could not be taken again.
    int reserveDescriptor_ = -1;
    bool reserveInUse_ = false;
    int queuedHashes_ = 0;
    std::map<std::string, int> connectionsPerAddress_;
    std::map<std::string, int> requestsPerUser_;
    std::map<std::string, int> pullsPerUser_;
    std::map<std::string, UserStrands> strands_;
    std::set<asio::steady_timer*> waitingPulls_;

    Pool workers_{workerThreads};
    Pool readers_{workerThreads};
    // Token checks and refreshes, and closing idle databases: short, and never
    // queued behind anybody's body or writes.
    Pool shortJobs_{1};
    Pool hashing_{hashThreads};
    asio::io_context io_{1};
    ssl::context tls_{ssl::context::tls_server};
    tcp::acceptor acceptor_{io_};
    asio::steady_timer sweepTimer_{io_};
    asio::steady_timer trimTimer_{io_};
};

SyncHttpServer::Impl::Impl(const ServerOptions& options)
    : options_(options),
      accounts_((std::filesystem::path(options.dataDir) / "accounts.sqlite").string(),
                std::chrono::seconds(options.tokenLifetimeSeconds),
                std::chrono::seconds(options.refreshLifetimeSeconds)),
      databases_(std::filesystem::path(options.dataDir) / "users"),
      registrations_(options.maxRegistrationsPerHour, registrationWindow) {}

SyncHttpServer::Impl::~Impl() {
    stopping_ = true; // the connections destroyed with io_ start nothing more
    io_.stop();
    workers_.join();
    readers_.join();
    shortJobs_.join();
    hashing_.join();
    if (reserveDescriptor_ >= 0)
        ::close(reserveDescriptor_);
}

std::variant<int, std::string> SyncHttpServer::Impl::bind() {
    try {
        tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
        tls_.use_certificate_chain_file(options_.certFile);
        tls_.use_private_key_file(options_.keyFile, ssl::context::pem);
        // An idle connection gives its TLS buffers back until it reads again.
        SSL_CTX_set_mode(tls_.native_handle(), SSL_MODE_RELEASE_BUFFERS);
    } catch (const std::exception&) {
        return "cannot load the certificate " + options_.certFile + " or the key " +
               options_.keyFile;
    }
    try {
        tcp::resolver resolver(io_);
        const auto endpoint =
            *resolver.resolve(options_.host, std::to_string(options_.port), tcp::resolver::passive)
                 .begin();
        acceptor_.open(endpoint.endpoint().protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint.endpoint());
        acceptor_.listen(asio::socket_base::max_listen_connections);
        holdReserve();
        return static_cast<int>(acceptor_.local_endpoint().port());
    } catch (const std::exception&) {
        return "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    }
}

void SyncHttpServer::Impl::run() {
    asio::co_spawn(io_, acceptLoop(), asio::detached);
    asio::co_spawn(io_, sweepLoop(), asio::detached);
    io_.run();
}

void SyncHttpServer::Impl::stop() {
    asio::post(io_, [this] {
        stopping_ = true;
        beast::error_code ignored;
        acceptor_.close(ignored);
        sweepTimer_.cancel();
        trimTimer_.cancel();
        for (asio::steady_timer* timer : waitingPulls_)
            timer->cancel();
    });
}

// Asio keeps the state of every socket it has registered (about 170 bytes)
// for reuse, for as long as the server runs. Made by the accepts themselves,
// these lie between the connections' other allocations and keep most of the
// crowd's pages resident after it has gone; made a batch at a time, by
// sockets opened and closed at once, they lie together and the accepts reuse
// them.
void SyncHttpServer::Impl::reserveSocketStates() {
    std::vector<tcp::socket> batch;
    batch.reserve(socketStatesBatch);
    for (int i = 0; i < socketStatesBatch; ++i) {
        tcp::socket socket(io_);
        beast::error_code ec;
        socket.open(tcp::v4(), ec);
        if (ec)
            break;
        batch.push_back(std::move(socket));
    }
    socketStates_ += static_cast<int>(batch.size());
}

asio::awaitable<void> SyncHttpServer::Impl::acceptLoop() {
    asio::steady_timer pause(io_);
    while (!stopping_) {
        auto [ec, socket] = co_await acceptor_.async_accept(withError);
        if (stopping_ || ec == asio::error::operation_aborted)
            co_return;
        if (ec) {
            if (co_await freeDescriptor(ec))
                continue;
            // The connections that end meanwhile free some.
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(withError);
            continue;
        }
        // A reserve lost to another's use of the descriptors is taken again
        // while there are some.
        if (!reserveInUse_)
            holdReserve();
        // Ready for the accepts that follow.
        if (connections_ + 1 >= socketStates_)
            reserveSocketStates();
        asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
}

asio::awaitable<bool>
SyncHttpServer::Impl::freeDescriptor(const boost::system::error_code& acceptError) {
    // (Linux fails an accept for want of a descriptor even with no connection
    // waiting: the remedies below run whenever the last one has been taken.)
    if (acceptError != asio::error::no_descriptors &&
        acceptError != boost::system::errc::too_many_files_open_in_system)
        co_return false;
    // Idle databases hold three descriptors each until the sweep: the one
    // used longest ago makes room for new connections at once.
    const bool closed =
        co_await runOn(shortJobs_.get_executor(), [this] { return databases_.closeOldestIdle(); });
    if (closed)
        co_return true;
    // Nothing can be closed: the reserve descriptor's place takes the next
    // connection, to tell its client when to come back.
    if (reserveDescriptor_ < 0)
        co_return false;
    ::close(reserveDescriptor_);
    reserveDescriptor_ = -1;
    reserveInUse_ = true;
    auto [ec, socket] = co_await acceptor_.async_accept(withError);
    // Descriptors may have been freed meanwhile: then the connection is
    // served as any other.
    reserveDescriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    reserveInUse_ = !ec && reserveDescriptor_ < 0;
    if (ec)
        co_return false;
    if (!reserveInUse_)
        asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    else
        asio::co_spawn(io_, serve(std::move(socket), true), [this](const std::exception_ptr&) {
            // Its connection has closed: the descriptor is free to reserve again.
            holdReserve();
        });
    co_return true;
}

void SyncHttpServer::Impl::holdReserve() {
    reserveInUse_ = false;
    if (reserveDescriptor_ < 0)
        reserveDescriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

asio::awaitable<void> SyncHttpServer::Impl::sweepLoop() {
    while (!stopping_) {
        sweepTimer_.expires_after(sweepEvery);
        auto [ec] = co_await sweepTimer_.async_wait(withError);
        if (ec || stopping_)
            co_return;
        co_await runOn(workers_.get_executor(),
                       [this] { return databases_.closeIdle(idleDatabaseAfter); });
        std::erase_if(strands_, [this](const auto& entry) {
            return !requestsPerUser_.contains(entry.first) && !pullsPerUser_.contains(entry.first);
        });
    }
}

SyncHttpServer::Impl::UserStrands& SyncHttpServer::Impl::strandsFor(const std::string& identity) {
    auto it = strands_.find(identity);
    if (it == strands_.end())
        it = strands_
                 .emplace(identity,
                          UserStrands{asio::make_strand(workers_), asio::make_strand(readers_)})
                 .first;
    return it->second;
}

void SyncHttpServer::Impl::noteActivity() {
    lastActivity_ = std::chrono::steady_clock::now();
    if (!trimPending_ && !stopping_) {
        trimPending_ = true;
        asio::co_spawn(io_, trimWhenQuiet(), asio::detached);
    }
}

asio::awaitable<void> SyncHttpServer::Impl::trimWhenQuiet() {
    do {
        trimTimer_.expires_at(lastActivity_ + trimWhenQuietFor);
        auto [ec] = co_await trimTimer_.async_wait(withError);
        if (ec || stopping_)
            co_return;
    } while (std::chrono::steady_clock::now() < lastActivity_ + trimWhenQuietFor);
    trimPending_ = false;
    closedSinceTrim_ = 0;
    // On a worker: trimming a large heap takes a while.
    asio::post(workers_, [] { malloc_trim(0); });
}

SyncHttpServer::Impl::OpenConnection::OpenConnection(Impl& server) : server_(server) {
    ++server_.connections_;
}

SyncHttpServer::Impl::OpenConnection::~OpenConnection() {
    const int open = --server_.connections_;
    server_.noteActivity();
    if (++server_.closedSinceTrim_ < std::max(trimAfterClosedConnections, open))
        return;
    server_.closedSinceTrim_ = 0;
    asio::post(server_.workers_, [] { malloc_trim(0); });
}

asio::awaitable<void> SyncHttpServer::Impl::serve(tcp::socket socket, bool outOfFiles) {
    const OpenConnection counted(*this);
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec || stopping_)
        co_return;
    socket.set_option(tcp::no_delay(true), ec);
    const std::string address = remote.address().to_string();
    CountedUse connection(connectionsPerAddress_, address);
    if (connection.count() > options_.maxConnectionsPerAddress)
        co_return; // closing at once is the cheapest refusal

    TlsStream stream(std::move(socket), tls_.native_handle());
    // A connection on the reserve descriptor has one short deadline for all
    // it does, so that the descriptor is soon reserved again.
    if (outOfFiles)
        stream.expires_after(outOfFilesAnswerTimeout);
    const auto expiresAfter = [&stream, outOfFiles](std::chrono::seconds limit) {
        if (!outOfFiles)
            stream.expires_after(limit);
    };
    expiresAfter(std::chrono::seconds(options_.handshakeTimeoutSeconds));
    auto [handshakeError, unused] = co_await stream.async_handshake(withError);
    if (handshakeError)
        co_return;

    const auto& httpCategory = http::make_error_code(http::error::end_of_stream).category();
    beast::flat_buffer buffer;
    for (;;) {
        if (buffer.size() == 0) {
            if (stopping_)
                break;
            buffer.shrink_to_fit();
            expiresAfter(std::chrono::seconds(options_.idleTimeoutSeconds));
            auto [readError, read] =
                co_await stream.async_read_some(buffer.prepare(idleReadBytes), withError);
            if (readError)
                break;
            buffer.commit(read);
        }

        http::request_parser<http::string_body> parser;
        parser.header_limit(headerLimit);
        parser.body_limit(protocol::maxRequestBytes);
        std::optional<Answer> early;
        expiresAfter(std::chrono::seconds(options_.headerTimeoutSeconds));
        auto [headerError, headerBytes] =
            co_await http::async_read_header(stream, buffer, parser, withError);
        bool drain = false;
        if (headerError == http::error::body_limit) {
            early = refusal(tooLarge(protocol::maxRequestBytes));
            drain = true;
        } else if (headerError == http::error::header_limit) {
            early = refusal(
                {431, error::malformedRequest,
                 "the request's header is larger than " + std::to_string(headerLimit) + " bytes"});
        } else if (headerError && headerError.category() == httpCategory &&
                   headerError != http::error::end_of_stream &&
                   headerError != http::error::partial_message) {
            early = refusal(malformed("the request could not be read"));
        } else if (headerError) {
            break; // the deadline passed or the peer left
        } else if (outOfFiles) {
            early = refusal({503, error::serverBusy,
                             "the server has too many connections open; try again shortly",
                             outOfFilesRetrySeconds});
            drain = !parser.is_done();
        }
        if (!early && !parser.is_done()) {
            expiresAfter(std::chrono::seconds(options_.bodyTimeoutSeconds));
            auto [bodyError, bodyBytes] =
                co_await http::async_read(stream, buffer, parser, withError);
            if (bodyError == http::error::body_limit) {
                early = refusal(tooLarge(protocol::maxRequestBytes));
                drain = true;
            } else if (bodyError && bodyError.category() == httpCategory &&
                       bodyError != http::error::partial_message)
                early = refusal(malformed("the request could not be read"));
            else if (bodyError)
                break;
        }

        // A request read whole leaves nothing in the buffer: a waiting pull
        // holds none of it.
        if (buffer.size() == 0)
            buffer.shrink_to_fit();

        CountedScope handlingScope(handling);
        const Request& request = parser.get();
        // (Not a conditional expression: GCC 12 mishandles co_await in one.)
        Answer answer;
        if (early)
            answer = std::move(*early);
        else
            answer = co_await handle(request, address);
        // A refusal before the body was read leaves the rest of it unread.
        const bool keepAlive = !early && request.keep_alive() && !stopping_;
        if (answer.status >= 400) {
            const std::string_view target = request.target();
            logLine("refused " + std::string(request.method_string()) + " " +
                    std::string(target.substr(0, target.find('?'))) + " " +
                    std::to_string(answer.status) + " " + answer.refusal);
        }
        Response response{static_cast<http::status>(answer.status),
                          early ? 11u : request.version()};
        response.set(http::field::content_type, "application/json");
        if (answer.retryAfterSeconds > 0)
            response.set(http::field::retry_after, std::to_string(answer.retryAfterSeconds));
        response.body() = std::move(answer.body);
        response.keep_alive(keepAlive);
        response.prepare_payload();
        expiresAfter(writeTimeout);
        auto [writeError, written] = co_await http::async_write(stream, response, withError);
        noteActivity();
        if (writeError)
            break;
        if (drain) {
            // A client that sends its body before it reads reads the refusal
            // only if the body is taken: up to a bound, for a short while.
            std::vector<char> sink(16 * 1024);
            std::size_t drained = buffer.size();
            expiresAfter(drainTimeout);
            while (drained < drainLimit) {
                auto [drainError, n] =
                    co_await stream.async_read_some(asio::buffer(sink), withError);
                if (drainError)
                    break;
                drained += n;
            }
        }
        if (!keepAlive)
            break;
    }
}

asio::awaitable<Answer> SyncHttpServer::Impl::handle(const Request& request,
                                                     const std::string& address) {
    const std::string_view target = request.target();
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const bool post = request.method() == http::verb::post;
    const bool get = request.method() == http::verb::get;

    enum class Route { none, registering, login, refresh, push, changes };
    Route route = Route::none;
    std::optional<RealmTarget> realm;
    if (post && path == protocol::registerPath)
        route = Route::registering;
    else if (post && path == protocol::loginPath)
        route = Route::login;
    else if (post && path == protocol::refreshPath)
        route = Route::refresh;
    else if ((realm = parseRealmPath(path))) {
        if (post && realm->action == "push")
            route = Route::push;
        else if (get && realm->action == "changes")
            route = Route::changes;
    }
    if (route == Route::none)
        co_return refusal({404, error::notFound, "no such endpoint"});
    if (auto mismatch = protocolMismatch(request))
        co_return refusal(*mismatch);

    bool busy = false;
    try {
        Answer answer;
        if (route == Route::registering || route == Route::login)
            answer = co_await handleCredentials(request, address, route == Route::registering);
        else if (route == Route::refresh)
            answer = co_await handleRefresh(request);
        else if (route == Route::push)
            answer = co_await handlePush(request, *realm);
        else
            answer = co_await handleChanges(request, *realm, query);
        co_return answer;
    } catch (const SqliteOutOfFiles&) {
        // Every database that could be closed to make room is in use: the
        // waiting pulls that hold them end within maxWaitMs.
        busy = true;
    } catch (const std::exception& e) {
        logLine("internal error in " + std::string(request.method_string()) + " " +
                std::string(path) + ": " + e.what());
    }
    if (busy)
        co_return refusal({503, error::serverBusy,
                           "the server has too many databases open; try again shortly",
                           outOfFilesRetrySeconds});
    co_return refusal({500, error::internal, "the server failed; nothing was written"});
}

asio::awaitable<Answer> SyncHttpServer::Impl::handleCredentials(const Request& request,
                                                                const std::string& address,
                                                                bool registering) {
    if (request.body().size() > credentialsBodyLimit)
        co_return refusal(tooLarge(credentialsBodyLimit));
    const std::optional<json> body = parseRequestBody(request.body());
    const json* user = body ? member(*body, "user") : nullptr;
    const json* password = body ? member(*body, "password") : nullptr;
    if (!user || !user->is_string() || !password || !password->is_string())
        co_return refusal(
            malformed("the body must be a JSON object with \"user\" and \"password\""));
    const auto& userName = user->get_ref<const std::string&>();
    const auto& secret = password->get_ref<const std::string&>();
    if (userName.empty() || userName.size() > 256 || secret.empty() || secret.size() > 1024)
        co_return refusal(malformed("the user name and the password must not be empty"));

    if (registering) {
        const auto attempt = registrations_.countAttempt(address, LoginRateLimiter::Clock::now());
        if (!attempt.allowed)
            co_return refusal({429, error::tooManyAttempts,
                               "too many new accounts from this address; try again in " +
                                   std::to_string(attempt.retryAfterSeconds) + " s",
                               attempt.retryAfterSeconds});
    }
    if (queuedHashes_ >= maxQueuedHashes)
        co_return refusal({503, error::serverBusy, "the server is busy; try again shortly", 1});
    ++queuedHashes_;
    struct Unqueue {
        int& count;
        ~Unqueue() { --count; }
    } unqueue{queuedHashes_};
    auto result = co_await runOn(hashing_.get_executor(), [&] {
        return registering ? accounts_.registerUser(userName, secret)
                           : accounts_.logIn(userName, secret);
    });
    if (auto* failure = std::get_if<ApiError>(&result))
        co_return refusal(*failure);
    co_return grantAnswer(std::get<SessionGrant>(result));
}

asio::awaitable<Answer> SyncHttpServer::Impl::handleRefresh(const Request& request) {
    if (request.body().size() > credentialsBodyLimit)
        co_return refusal(tooLarge(credentialsBodyLimit));
    const std::optional<json> body = parseRequestBody(request.body());
    const json* token = body ? member(*body, "refresh_token") : nullptr;
    if (!token || !token->is_string())
        co_return refusal(malformed("the body must be a JSON object with \"refresh_token\""));
    auto result = co_await runOn(shortJobs_.get_executor(), [&] {
        return accounts_.refresh(token->get_ref<const std::string&>());
    });
    if (auto* failure = std::get_if<ApiError>(&result))
        co_return refusal(*failure);
    co_return grantAnswer(std::get<SessionGrant>(result));
}

std::variant<std::string, ApiError> SyncHttpServer::Impl::authorize(const Request& request,
                                                                    const RealmTarget& realm) {
    const std::string_view header = request[http::field::authorization];
    const std::string_view scheme = "Bearer ";
    if (header.substr(0, scheme.size()) != scheme)
        return ApiError{401, error::invalidToken, "the request carries no bearer token"};
    auto owner = accounts_.authenticate(std::string(header.substr(scheme.size())));
    if (auto* failure = std::get_if<ApiError>(&owner))
        return *failure;
    const std::string& identity = std::get<std::string>(owner);
    if (realm.owner != "~" && realm.owner != identity)
        return ApiError{403, error::forbidden, "this token gives no access to another user's data"};
    if (!UserDatabaseRegistry::serves(realm.name))
        return ApiError{404, error::notFound, "no database of that name"};
    return identity;
}

asio::awaitable<Answer> SyncHttpServer::Impl::handlePush(const Request& request,
                                                         const RealmTarget& realm) {
    auto authorized =
        co_await runOn(shortJobs_.get_executor(), [&] { return authorize(request, realm); });
    if (auto* failure = std::get_if<ApiError>(&authorized))
        co_return refusal(*failure);
    const std::string& identity = std::get<std::string>(authorized);
    CountedUse inFlight(requestsPerUser_, identity);
    if (inFlight.count() > maxRequestsPerUser)
        co_return refusal({429, error::tooManyRequests,
                           "too many requests of this user at once; try again shortly", 1});

    // Parsing and writing run on the user's own strand: one user's pushes
    // take one worker at most, whatever they send.
    Answer answer = co_await runOn(strandsFor(identity).pushes, [&]() -> Answer {
        auto parsed = parsePushRequest(request.body());
        if (auto* problem = std::get_if<std::string>(&parsed))
            return refusal(malformed(*problem));
        auto stored = databases_.open(identity, realm.name)->push(std::get<PushRequest>(parsed));
        // The seq numbers let the client tell what is stored from what is not.
        if (auto* refused = std::get_if<PushRefusal>(&stored))
            return refusal({409, refused->code, refused->message},
                           {{"seq", refused->seq}, {"acked", refused->acked}});
        const PushResult& result = std::get<PushResult>(stored);
        return ok(json{{"acked", result.acked}, {"version", result.version}}.dump());
    });
    co_return answer;
}

asio::awaitable<Answer> SyncHttpServer::Impl::handleChanges(const Request& request,
                                                            const RealmTarget& realm,
                                                            std::string_view query) {
    auto authorized =
        co_await runOn(shortJobs_.get_executor(), [&] { return authorize(request, realm); });
    if (auto* failure = std::get_if<ApiError>(&authorized))
        co_return refusal(*failure);
    const std::string identity = std::get<std::string>(authorized);

    const auto afterText = queryValue(query, "after");
    const auto waitText = queryValue(query, "wait");
    const auto baseText = queryValue(query, "base");
    const auto after = afterText ? parseCount(*afterText) : std::nullopt;
    const auto wait = waitText ? parseCount(*waitText) : std::optional<std::int64_t>(0);
    if (!after || !wait || *wait > protocol::maxWaitMs)
        co_return refusal(malformed("\"after\" must be a version and \"wait\" at most " +
                                    std::to_string(protocol::maxWaitMs) + " ms"));
    if (baseText && baseText->size() > 128)
        co_return refusal(malformed("\"base\" must be \"<client id>:<seq>\""));

    struct Step {
        std::shared_ptr<UserDatabase> database;
        bool empty = true;
        std::string body; // the answer, formatted off the event loop
        std::optional<Answer> refused;
        // The changeset at "after" is another than the one the client applied there.
        bool replaced = false;
    };
    // Pulls are not counted among the user's requests in flight: they carry
    // no body, and waiting ones have a limit of their own.
    const auto read = [&, this](std::shared_ptr<UserDatabase> known) -> asio::awaitable<Step> {
        Step step = co_await runOn(strandsFor(identity).reads, [&]() -> Step {
            auto database = known ? known : databases_.open(identity, realm.name);
            // The refusal names the version the database has reached.
            if (const auto current = database->version(); *after > current)
                return {nullptr,
                        true,
                        {},
                        refusal(malformed("version " + std::to_string(*after) +
                                          " is beyond this database's version " +
                                          std::to_string(current)),
                                {{"version", current}})};
            const ChangesPage page = database->changesAfter(*after, std::chrono::milliseconds(0));
            const bool replaced =
                baseText && page.base &&
                *baseText != page.base->first + ':' + std::to_string(page.base->second);
            return {std::move(database), page.changesets.empty(), pageBody(page), std::nullopt,
                    replaced};
        });
        co_return step;
    };

    Step step = co_await read(nullptr);
    if (step.refused)
        co_return std::move(*step.refused);
    // A client whose history under "after" is not this one learns it now, not when its wait
    // runs out.
    if (step.empty && !step.replaced && *wait > 0 && !stopping_) {
        CountedUse pulls(pullsPerUser_, identity);
        if (pulls.count() > options_.maxWaitingPullsPerUser)
            co_return refusal({429, error::tooManyRequests,
                               "too many waiting pulls of this user; try again shortly", 1});
        // The wait is a timer: a push to this database cuts it short.
        auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(*wait));
        const auto watch =
            step.database->watch(*after, [this, woken = std::weak_ptr<asio::steady_timer>(timer)] {
                asio::post(io_, [woken] {
                    if (auto waiting = woken.lock())
                        waiting->cancel();
                });
            });
        if (watch != 0) {
            waitingPulls_.insert(timer.get());
            co_await timer->async_wait(withError);
            waitingPulls_.erase(timer.get());
            step.database->unwatch(watch);
        }
        step = co_await read(step.database);
        if (step.refused)
            co_return std::move(*step.refused);
    }

    co_return ok(std::move(step.body));
}

SyncHttpServer::SyncHttpServer(const ServerOptions& options)
    : impl_(std::make_unique<Impl>(options)) {}

SyncHttpServer::~SyncHttpServer() = default;

std::variant<int, std::string> SyncHttpServer::bind() {
    return impl_->bind();
}

void SyncHttpServer::run() {
    impl_->run();
}

void SyncHttpServer::stop() {
    impl_->stop();
}

bool SyncHttpServer::waitUntilIdle(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (impl_->handling > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace syncserver
