/*
 * Drives many TLS connections to a local server from one io_context thread. hold posts a launch
 * coroutine to that thread, which spawns one connection coroutine per connection while keeping at
 * most `parallel` handshakes in flight; the calling thread meanwhile polls started_ until enough
 * connections have begun or the limit has passed. Every connection goes through open, which counts
 * handshakes and failures, and pull and slowHeader loop until stopping_ is set. The counters are
 * atomics read from other threads, while handshaking_ is touched only on the io thread.
 * timeUntilClosed runs one coroutine on the same thread and blocks its caller on a future.
 */
#include "LoadClient.h"

#include <SyncProtocol.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <thread>

namespace synctest {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Stream = beast::ssl_stream<beast::tcp_stream>;

// Each awaited operation yields its error code in a tuple instead of throwing, so a failure ends a
// loop through an ordinary check.
constexpr auto withError = asio::as_tuple(asio::use_awaitable);

} // namespace

class LoadClient::Impl {
public:
    Impl(int port, const std::string& caFile)
        : endpoint_(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)) {
        // With verify_peer, handshakes fail unless the server's certificate chains to `caFile`.
        tls_.load_verify_file(caFile);
        tls_.set_verify_mode(ssl::verify_peer);
        // SSL_MODE_RELEASE_BUFFERS lets OpenSSL free the buffers of idle connections, which keeps
        // memory low when thousands of connections sit waiting.
        SSL_CTX_set_mode(tls_.native_handle(), SSL_MODE_RELEASE_BUFFERS);
        // The thread starts last, after the TLS context is configured; work_ keeps run() from
        // returning while nothing is queued.
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Impl() { stop(); }

    int hold(int count, int parallel, std::chrono::milliseconds limit,
             const std::function<asio::awaitable<void>()>& connection) {
        // Counting from the current value lets repeated calls report only their own connections;
        // e.g. 100 started before and 150 now gives 50.
        const int before = started_;
        // Posted so that launch is spawned on the io thread, the only thread that touches
        // handshaking_.
        asio::post(io_, [this, count, parallel, connection] {
            asio::co_spawn(io_, launch(count, parallel, connection), asio::detached);
        });
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Polls every 10 ms; the result is below `count` when the limit passes first.
        while (started_ - before < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return started_ - before;
    }

    asio::awaitable<void> launch(int count, int parallel,
                                 std::function<asio::awaitable<void>()> connection) {
        asio::steady_timer pause(io_);
        for (int i = 0; i < count && !stopping_; ++i) {
            // Waits in 1 ms steps while `parallel` handshakes are in flight; open raises and
            // lowers handshaking_ around connect and handshake.
            while (handshaking_ >= parallel) {
                pause.expires_after(std::chrono::milliseconds(1));
                co_await pause.async_wait(withError);
            }
            // Detached, so launch moves on to the next connection without waiting for this one.
            asio::co_spawn(io_, connection(), asio::detached);
        }
    }

    // Connects and shakes hands; false when that failed.
    asio::awaitable<bool> open(Stream& stream) {
        // Counted before connecting, so the connect time also holds one of the `parallel` slots.
        ++handshaking_;
        beast::tcp_stream& lowest = beast::get_lowest_layer(stream);
        lowest.expires_after(std::chrono::seconds(60));
        auto [connectError] = co_await lowest.async_connect(endpoint_, withError);
        bool ok = !connectError;
        if (ok) {
            auto [handshakeError] =
                co_await stream.async_handshake(ssl::stream_base::client, withError);
            ok = !handshakeError;
        }
        --handshaking_;
        if (!ok)
            ++failures_;
        co_return ok;
    }

    asio::awaitable<void> pull(std::string pathBeforeVersion, std::string token) {
        std::int64_t version = 0;
        // HTTP/1.1 (11); the target starts at version 0 and is advanced as answers arrive.
        http::request<http::empty_body> request{http::verb::get, pathBeforeVersion + "0", 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(syncprotocol::versionHeader, std::to_string(syncprotocol::version));
        request.set(http::field::authorization, "Bearer " + token);
        bool first = true;
        // The outer loop reconnects after a write or read error or a closed connection; a failed
        // open ends this connection for good.
        while (!stopping_) {
            Stream stream(io_, tls_);
            if (!(co_await open(stream)))
                co_return;
            beast::flat_buffer buffer;
            while (!stopping_) {
                beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(60));
                auto [writeError, written] = co_await http::async_write(stream, request, withError);
                if (writeError)
                    break;
                // Only this coroutine's first successful write counts as a start, so reconnections
                // are not counted again.
                if (std::exchange(first, false))
                    ++started_;
                http::response<http::string_body> response;
                auto [readError, read] =
                    co_await http::async_read(stream, buffer, response, withError);
                if (readError)
                    break;
                ++answers_;
                // Parsed without exceptions: a body that is not JSON becomes a discarded value,
                // which is not an object and leaves the version as it is.
                const auto answer = nlohmann::json::parse(response.body(), nullptr, false);
                // The version only moves forward; e.g. an answer of 7 after 5 makes the next
                // target end in 7, and a later answer of 3 is ignored.
                if (answer.is_object() && answer.value("version", std::int64_t(0)) > version) {
                    version = answer["version"].get<std::int64_t>();
                    request.target(pathBeforeVersion + std::to_string(version));
                }
                // A non-200 answer is already counted in answers_ and is also counted as a
                // failure; the pull then waits 200 ms before repeating.
                if (response.result_int() != 200) {
                    ++failures_;
                    asio::steady_timer pause(io_, std::chrono::milliseconds(200));
                    co_await pause.async_wait(withError);
                }
                if (!response.keep_alive())
                    break;
            }
        }
    }

    asio::awaitable<void> slowHeader(std::chrono::milliseconds interval) {
        // A header of over 2,000 bytes, complete only with its last byte, so at `interval` per
        // byte the server holds an unfinished request for a long time.
        const std::string header =
            "GET /realms/~/ZiZov/changes?after=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "X-Slow: " +
            std::string(2000, 'a') + "\r\n\r\n";
        bool first = true;
        while (!stopping_) {
            Stream stream(io_, tls_);
            if (!(co_await open(stream)))
                co_return;
            // Here a start means a completed handshake, not a sent request.
            if (std::exchange(first, false))
                ++started_;
            // Turns off the 60 s deadline set in open, so only the server can end the slow write.
            beast::get_lowest_layer(stream).expires_never();
            asio::steady_timer pause(io_);
            // On a write error the outer loop opens a new connection and sends the header again
            // from its first byte; after a complete header it does the same.
            for (const char& byte : header) {
                auto [writeError, written] =
                    co_await asio::async_write(stream, asio::buffer(&byte, 1), withError);
                if (writeError || stopping_)
                    break;
                pause.expires_after(interval);
                co_await pause.async_wait(withError);
            }
        }
    }

    // The clock starts before connect, so the duration includes connect and any handshake. Only a
    // timeout counts as not closed; any other read outcome, whether EOF, reset or even a received
    // byte, returns the time elapsed.
    asio::awaitable<std::chrono::milliseconds> untilClosed(bool handshake, std::string bytes,
                                                           std::chrono::milliseconds limit) {
        Stream stream(io_, tls_);
        beast::tcp_stream& lowest = beast::get_lowest_layer(stream);
        // One deadline covers the whole exchange: connect, handshake, write and read all share
        // `limit`.
        lowest.expires_after(limit);
        const auto started = std::chrono::steady_clock::now();
        auto [connectError] = co_await lowest.async_connect(endpoint_, withError);
        if (connectError)
            co_return std::chrono::milliseconds(-1);
        char byte = 0;
        if (handshake) {
            auto [handshakeError] =
                co_await stream.async_handshake(ssl::stream_base::client, withError);
            if (handshakeError)
                co_return std::chrono::milliseconds(-1);
            co_await asio::async_write(stream, asio::buffer(bytes), withError);
            auto [readError, read] =
                co_await stream.async_read_some(asio::buffer(&byte, 1), withError);
            if (readError == beast::error::timeout)
                co_return std::chrono::milliseconds(-1);
        } else {
            // Without a handshake the bytes go straight over TCP, beneath the TLS layer.
            co_await asio::async_write(lowest, asio::buffer(bytes), withError);
            auto [readError, read] =
                co_await lowest.async_read_some(asio::buffer(&byte, 1), withError);
            if (readError == beast::error::timeout)
                co_return std::chrono::milliseconds(-1);
        }
        co_return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
    }

    // Only the first call does anything: after the join the thread is no longer joinable, so the
    // destructor's call returns at once.
    void stop() {
        if (!thread_.joinable())
            return;
        stopping_ = true;
        // Makes run() return without resuming pending operations, even though work_ is still held.
        io_.stop();
        thread_.join();
    }

    asio::io_context io_{1};
    ssl::context tls_{ssl::context::tls_client};
    tcp::endpoint endpoint_;
    std::atomic<bool> stopping_{false};
    int handshaking_ = 0; // on the client's thread only
    std::atomic<int> started_{0};
    std::atomic<int> answers_{0};
    std::atomic<int> failures_{0};
    // Keeps io_.run() from returning while no connection is active, e.g. between two holds.
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    std::thread thread_;
};

LoadClient::LoadClient(int port, const std::string& caFile)
    : impl_(std::make_unique<Impl>(port, caFile)) {}

LoadClient::~LoadClient() = default;

int LoadClient::holdWaitingPulls(int count, const std::string& path, const std::string& token,
                                 int parallel, std::chrono::milliseconds limit) {
    Impl* impl = impl_.get();
    return impl->hold(count, parallel, limit,
                      [impl, path, token] { return impl->pull(path, token); });
}

int LoadClient::holdSlowHeaders(int count, std::chrono::milliseconds interval, int parallel,
                                std::chrono::milliseconds limit) {
    Impl* impl = impl_.get();
    return impl->hold(count, parallel, limit,
                      [impl, interval] { return impl->slowHeader(interval); });
}

std::chrono::milliseconds LoadClient::timeUntilClosed(bool handshake, const std::string& bytes,
                                                      std::chrono::milliseconds limit) {
    // Each caller gets its own coroutine and future, so several threads can wait at once.
    auto result =
        asio::co_spawn(impl_->io_, impl_->untilClosed(handshake, bytes, limit), asio::use_future);
    return result.get();
}

int LoadClient::answers() const {
    return impl_->answers_;
}

int LoadClient::failures() const {
    return impl_->failures_;
}

void LoadClient::stop() {
    impl_->stop();
}

// Returns -1 when the limit cannot be read. A failing setrlimit is not reported; it shows only as
// an unchanged value from the second getrlimit.
long raiseOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return -1;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    return static_cast<long>(files.rlim_cur);
}

} // namespace synctest
