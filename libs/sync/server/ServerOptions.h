#pragma once

#include <string>
#include <variant>

namespace syncserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 7800; // 0 picks a free port, which the start line names
    std::string dataDir;
    std::string certFile;
    std::string keyFile;
    // A JSON file naming the classes served instead of the program's own (tests of the sync
    // layer serve record classes of their own).
    std::string schemaFile;
    int tokenLifetimeSeconds = 3600;
    int refreshLifetimeSeconds = 30 * 24 * 3600;
    // Open connections from one address, waiting pulls of one user and new
    // accounts from one address per hour; beyond them requests are refused.
    int maxConnectionsPerAddress = 256;
    int maxWaitingPullsPerUser = 32;
    int maxRegistrationsPerHour = 30;
    // Deadlines of a connection: a client that stalls loses its connection,
    // not anybody's service. The TLS handshake, a request's header, its
    // body, and a kept-alive connection waiting for its next request.
    int handshakeTimeoutSeconds = 10;
    int headerTimeoutSeconds = 10;
    int bodyTimeoutSeconds = 60;
    int idleTimeoutSeconds = 30;

    static const char* usage();
    // The options, or a sentence saying what is wrong with the command line.
    static std::variant<ServerOptions, std::string> parse(int argc, const char* const* argv);
};

} // namespace syncserver
