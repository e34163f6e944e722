#pragma once

// The server's side of one TLS connection. OpenSSL reads and writes the
// non-blocking socket itself, and the stream waits on the socket when OpenSSL
// asks for it. Asio's own TLS stream holds two record-sized buffers and a
// buffered BIO pair (about 70 KB) for as long as a connection lives; this one
// holds OpenSSL's session state alone while a connection waits.
//
// Only for the event loop's thread: one read and one write at a time.

#include <boost/asio.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>

namespace syncserver {

class TlsStream {
public:
    using executor_type = boost::asio::any_io_executor;
    using Clock = std::chrono::steady_clock;

    TlsStream(boost::asio::ip::tcp::socket socket, SSL_CTX* context)
        : socket_(std::move(socket)), ssl_(SSL_new(context)),
          deadline_(std::make_shared<Deadline>(*this)) {
        boost::system::error_code ignored;
        socket_.non_blocking(true, ignored);
        if (!ssl_ || SSL_set_fd(ssl_, static_cast<int>(socket_.native_handle())) != 1) {
            SSL_free(ssl_);
            throw std::bad_alloc();
        }
        SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                               SSL_MODE_RELEASE_BUFFERS);
        SSL_set_accept_state(ssl_);
    }
    ~TlsStream() { SSL_free(ssl_); }
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    executor_type get_executor() { return socket_.get_executor(); }

    // As beast::tcp_stream's: the operations pending when the deadline
    // passes, and those started after it, fail with beast::error::timeout.
    void expires_after(Clock::duration limit) {
        Deadline& deadline = *deadline_;
        deadline.at = Clock::now() + limit;
        deadline.timer.expires_at(deadline.at);
        deadline.timer.async_wait(
            [weak = std::weak_ptr<Deadline>(deadline_)](const boost::system::error_code& ec) {
                const auto state = weak.lock();
                if (ec || !state || Clock::now() < state->at || state->pending == 0)
                    return;
                state->expired = true;
                boost::system::error_code ignored;
                state->stream.socket_.cancel(ignored);
            });
    }

    template <class Token> auto async_handshake(Token&& token) {
        return start(Kind::handshake, nullptr, 0, std::forward<Token>(token));
    }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        const boost::asio::mutable_buffer first = firstOf<boost::asio::mutable_buffer>(buffers);
        return start(Kind::read, first.data(), first.size(), std::forward<Token>(token));
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        const boost::asio::const_buffer first = firstOf<boost::asio::const_buffer>(buffers);
        return start(Kind::write, const_cast<void*>(first.data()), first.size(),
                     std::forward<Token>(token));
    }

private:
    enum class Kind { handshake, read, write };

    struct Deadline {
        explicit Deadline(TlsStream& owner) : stream(owner), timer(owner.socket_.get_executor()) {}
        TlsStream& stream;
        boost::asio::steady_timer timer;
        Clock::time_point at = Clock::time_point::max();
        int pending = 0;
        bool expired = false; // the deadline cut the pending operation short
    };

    template <class Buffer, class Buffers> static Buffer firstOf(const Buffers& buffers) {
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end; ++it)
            if (Buffer buffer(*it); buffer.size() > 0)
                return buffer;
        return Buffer();
    }

    static boost::system::error_code failure(int error) {
        namespace asio = boost::asio;
        if (error == SSL_ERROR_ZERO_RETURN)
            return asio::error::eof;
        if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            return errno == 0
                       ? boost::system::error_code(asio::ssl::error::stream_truncated)
                       : boost::system::error_code(errno, asio::error::get_system_category());
        const auto code = ERR_get_error();
        // A peer that closes without saying so, as Asio's own stream names it.
        if (code == 0 || ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            return asio::ssl::error::stream_truncated;
        return {static_cast<int>(code), asio::error::get_ssl_category()};
    }

    // One handshake, read or write: tries OpenSSL, waits on the socket for
    // what it asks, and tries again.
    struct Operation {
        TlsStream& stream;
        Kind kind;
        void* data;
        std::size_t size;
        enum class State { starting, waiting, finishing } state = State::starting;
        boost::system::error_code result{};
        std::size_t done = 0;

        template <class Self> void operator()(Self& self, boost::system::error_code ec = {}) {
            Deadline& deadline = *stream.deadline_;
            if (state == State::finishing)
                return self.complete(result, done);
            if (state == State::starting) {
                if (Clock::now() >= deadline.at)
                    return finishLater(self, boost::beast::error::timeout);
                if (kind != Kind::handshake && size == 0)
                    return finishLater(self, {});
                ++deadline.pending;
            } else if (ec) {
                --deadline.pending;
                return self.complete(deadline.expired ? boost::beast::error::timeout : ec, 0);
            }
            ERR_clear_error();
            errno = 0;
            int outcome = 0;
            if (kind == Kind::handshake)
                outcome = SSL_do_handshake(stream.ssl_);
            else if (kind == Kind::read)
                outcome = SSL_read_ex(stream.ssl_, data, size, &done);
            else
                outcome = SSL_write_ex(stream.ssl_, data, size, &done);
            const int error = outcome == 1 ? SSL_ERROR_NONE : SSL_get_error(stream.ssl_, outcome);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                state = State::waiting;
                stream.socket_.async_wait(error == SSL_ERROR_WANT_READ
                                              ? boost::asio::socket_base::wait_read
                                              : boost::asio::socket_base::wait_write,
                                          std::move(self));
                return;
            }
            --deadline.pending;
            const auto outcomeCode =
                error == SSL_ERROR_NONE ? boost::system::error_code() : failure(error);
            if (state == State::starting)
                return finishLater(self, outcomeCode);
            self.complete(outcomeCode, error == SSL_ERROR_NONE ? done : 0);
        }

        // An operation never completes inside the call that starts it.
        template <class Self> void finishLater(Self& self, boost::system::error_code ec) {
            result = ec;
            if (ec)
                done = 0;
            state = State::finishing;
            boost::asio::post(stream.socket_.get_executor(), std::move(self));
        }
    };

    template <class Token> auto start(Kind kind, void* data, std::size_t size, Token&& token) {
        return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
            Operation{*this, kind, data, size}, token, socket_);
    }

    boost::asio::ip::tcp::socket socket_;
    SSL* ssl_;
    std::shared_ptr<Deadline> deadline_;
};

} // namespace syncserver
