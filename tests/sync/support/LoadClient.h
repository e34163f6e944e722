#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace synctest {

// Many connections to a sync server on 127.0.0.1 at once, driven by one
// thread of its own: waiting pulls and connections that send their headers
// slowly. For the tests and benchmarks of the server under load.
class LoadClient {
public:
    LoadClient(int port, const std::string& caFile);
    ~LoadClient();
    LoadClient(const LoadClient&) = delete;
    LoadClient& operator=(const LoadClient&) = delete;

    // Opens `count` connections, each pulling with `token` again and again
    // until stop(), as clients do: `pathBeforeVersion` (a changes request that
    // waits, ending in "after=") with the last version it was answered. At
    // most `parallel` handshakes at a time. Returns once every connection has
    // sent its first pull, or after `limit`; the number that did.
    int holdWaitingPulls(int count, const std::string& pathBeforeVersion, const std::string& token,
                         int parallel, std::chrono::milliseconds limit);
    // Opens `count` connections that send a request header one byte every
    // `interval`, opening a new one whenever the server closes one. Returns
    // once all have completed their TLS handshake, or after `limit`.
    int holdSlowHeaders(int count, std::chrono::milliseconds interval, int parallel,
                        std::chrono::milliseconds limit);
    // Opens one connection (with the TLS handshake when `handshake`), sends
    // `bytes` and then nothing more; returns how long the server took to
    // close it, or -1 ms when it did not within `limit`. May be called from
    // several threads at once.
    std::chrono::milliseconds timeUntilClosed(bool handshake, const std::string& bytes,
                                              std::chrono::milliseconds limit);
    // Pulls answered so far, and refusals or failures among them.
    int answers() const;
    int failures() const;
    // Closes every connection and waits for the client's thread.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Raises this process's soft limit of open files to its hard limit; returns
// the new soft limit.
long raiseOpenFileLimit();

} // namespace synctest
