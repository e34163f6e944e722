/*
 * Turns the command line into a ServerOptions. Parsing starts from the struct's defaults and walks
 * argv as name and value pairs. Paths are stored as given, and each number is range-checked
 * through parseNumber. The first problem returns a sentence instead of options, and usage supplies
 * the help text that goes with such a sentence.
 */
#include "ServerOptions.h"

#include <charconv>
#include <optional>

namespace syncserver {

namespace {

// The whole text must be a decimal number within [min, max]. Because of the end check, "80x"
// fails, and an empty text fails in from_chars itself. A value too big for int gives
// result_out_of_range. For example, "8080" with 0..65535 gives 8080, while "70000" gives nullopt.
std::optional<int> parseNumber(const std::string& text, int min, int max) {
    int value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

const char* ServerOptions::usage() {
    return "usage: corv-sync-server --data DIR --cert FILE --key FILE [--host ADDRESS]\n"
           "                        [--port N] [--token-lifetime SECONDS]\n"
           "                        [--max-connections-per-address N]\n"
           "                        [--max-pulls-per-user N] [--max-registrations-per-hour N]\n"
           "                        [--schema FILE] [--handshake-timeout SECONDS]\n"
           "                        [--header-timeout SECONDS] [--body-timeout SECONDS]\n"
           "                        [--idle-timeout SECONDS]\n"
           "  --data DIR              folder of the accounts and user databases\n"
           "  --cert FILE, --key FILE the server's TLS certificate chain and key (PEM)\n"
           "  --host ADDRESS          address to listen on (default 127.0.0.1)\n"
           "  --port N                port to listen on (default 7800; 0 picks a free one)\n"
           "  --token-lifetime SECONDS  lifetime of access tokens (default 3600)\n"
           "  --max-connections-per-address N  open connections of one address (default 256)\n"
           "  --max-pulls-per-user N  waiting pulls of one user at once (default 32)\n"
           "  --max-registrations-per-hour N  new accounts from one address (default 30)\n"
           "  --schema FILE           classes served instead of the program's own (JSON)\n"
           "  --handshake-timeout SECONDS  longest TLS handshake (default 10)\n"
           "  --header-timeout SECONDS  longest read of a request's header (default 10)\n"
           "  --body-timeout SECONDS  longest read of a request's body (default 60)\n"
           "  --idle-timeout SECONDS  longest wait of a kept-alive connection (default 30)\n";
}

std::variant<ServerOptions, std::string> ServerOptions::parse(int argc, const char* const* argv) {
    ServerOptions options;
    // Index 0 is the program name. Each option consumes two entries, and a repeated option keeps
    // its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Every option takes a value, so a name in last place is refused. The next entry is always
        // taken as that value, even when it looks like an option: "--data --cert" sets dataDir to
        // "--cert".
        if (i + 1 >= argc)
            return "option " + name + " needs a value";
        const std::string value = argv[++i];
        if (name == "--data") {
            options.dataDir = value;
        } else if (name == "--cert") {
            options.certFile = value;
        } else if (name == "--key") {
            options.keyFile = value;
        } else if (name == "--schema") {
            options.schemaFile = value;
        } else if (name == "--host") {
            options.host = value;
        } else if (name == "--port") {
            // 0 is allowed and asks the system for a free port.
            auto port = parseNumber(value, 0, 65535);
            if (!port)
                return "--port takes a number from 0 to 65535";
            options.port = *port;
        } else if (name == "--token-lifetime") {
            // 365 * 24 * 3600 = 31,536,000 seconds caps a token's lifetime at one year.
            auto seconds = parseNumber(value, 1, 365 * 24 * 3600);
            if (!seconds)
                return "--token-lifetime takes a positive number of seconds";
            options.tokenLifetimeSeconds = *seconds;
        } else if (name == "--handshake-timeout" || name == "--header-timeout" ||
                   name == "--body-timeout" || name == "--idle-timeout") {
            // The four deadlines share one range. The conditional below picks the field to assign,
            // and any name not matched earlier in it is --idle-timeout.
            auto seconds = parseNumber(value, 1, 3600);
            if (!seconds)
                return name + " takes a number of seconds from 1 to 3600";
            (name == "--handshake-timeout" ? options.handshakeTimeoutSeconds
             : name == "--header-timeout"  ? options.headerTimeoutSeconds
             : name == "--body-timeout"    ? options.bodyTimeoutSeconds
                                           : options.idleTimeoutSeconds) = *seconds;
        } else if (name == "--max-connections-per-address" || name == "--max-pulls-per-user" ||
                   name == "--max-registrations-per-hour") {
            // The three limits share one range. The conditional picks the field, and the last
            // branch is --max-registrations-per-hour.
            auto count = parseNumber(value, 1, 1000000);
            if (!count)
                return name + " takes a number from 1 to 1000000";
            (name == "--max-connections-per-address" ? options.maxConnectionsPerAddress
             : name == "--max-pulls-per-user"        ? options.maxWaitingPullsPerUser
                                                     : options.maxRegistrationsPerHour) = *count;
        } else {
            return "unknown option " + name;
        }
    }
    // The check runs after the loop, so options may come in any order. An explicitly empty value
    // such as --data "" counts as missing.
    if (options.dataDir.empty() || options.certFile.empty() || options.keyFile.empty())
        return std::string("--data, --cert and --key are required");
    return options;
}

} // namespace syncserver
