#pragma once

#include "AccountStore.h"
#include "ServerOptions.h"
#include "UserDatabaseRegistry.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace syncserver {

// The sync server's one TLS port: the auth endpoint and the database
// endpoint (see common/SyncProtocol.h for the protocol).
class SyncHttpServer {
public:
    explicit SyncHttpServer(const ServerOptions& options);
    ~SyncHttpServer();

    // Binds the port; returns the bound port, or a sentence saying why not.
    std::variant<int, std::string> bind();
    // Serves until stop() is called from another thread.
    void run();
    // Refuses new connections and wakes waiting pulls; returns at once.
    void stop();
    // Waits until no request is being handled (kept-alive idle connections
    // do not count), at most `limit`; true when idle.
    bool waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    void addRoutes();
    void handleCredentials(const httplib::Request& request, httplib::Response& response,
                           bool registering);
    void handleRefresh(const httplib::Request& request, httplib::Response& response);
    void handlePush(const httplib::Request& request, httplib::Response& response);
    void handleChanges(const httplib::Request& request, httplib::Response& response);
    std::variant<std::shared_ptr<UserDatabase>, ApiError>
    authorizedDatabase(const httplib::Request& request);

    ServerOptions options_;
    AccountStore accounts_;
    UserDatabaseRegistry databases_;
    std::unique_ptr<httplib::SSLServer> http_;
    std::atomic<int> handling_{0};
};

} // namespace syncserver
