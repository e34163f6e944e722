#pragma once

#include "ServerOptions.h"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace syncserver {

// The sync server's one TLS port: the auth endpoint and the database
// endpoint (see common/SyncProtocol.h for the protocol).
//
// One thread runs every connection's input and output; nothing waits on it:
// a waiting pull is a timer, an idle kept-alive connection a pending read.
// Pushes (parsed and written) run on a small pool and pulls' reads on another,
// one job at a time per user, and tokens are checked and refreshed on a thread
// of their own, so that no user's bodies or writes hold up another's sync;
// password hashing runs on a pool of its own so that a crowd of logins bounds
// its memory. Every read and write of a connection has a deadline, and sizes
// are capped before they are read. Out of descriptors, the server closes idle
// databases to take new connections, and tells a client to come back when
// nothing can be freed.
class SyncHttpServer {
public:
    explicit SyncHttpServer(const ServerOptions& options);
    ~SyncHttpServer();
    SyncHttpServer(const SyncHttpServer&) = delete;
    SyncHttpServer& operator=(const SyncHttpServer&) = delete;

    // Loads the certificate and binds the port; returns the bound port, or a
    // sentence saying why not.
    std::variant<int, std::string> bind();
    // Serves until stop() is called from another thread.
    void run();
    // Refuses new connections and answers waiting pulls; returns at once.
    void stop();
    // Waits until no request is being handled (kept-alive idle connections
    // do not count), at most `limit`; true when idle.
    bool waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace syncserver
