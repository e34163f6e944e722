// corv-sync-server: the sync server for the users' synchronised databases.
#include "ServedSchema.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "SyncHttpServer.h"

#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace syncserver;
    auto parsed = ServerOptions::parse(argc, argv);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "corv-sync-server: %s\n%s", problem->c_str(), ServerOptions::usage());
        return 2;
    }
    const ServerOptions& options = std::get<ServerOptions>(parsed);
    if (!options.schemaFile.empty()) {
        if (const std::string problem = loadServedSchema(options.schemaFile); !problem.empty()) {
            std::fprintf(stderr, "corv-sync-server: %s\n", problem.c_str());
            return 2;
        }
    }
    if (sodium_init() < 0) {
        logLine("cannot initialise libsodium");
        return 1;
    }

    // The main thread takes the stop signals with sigwait, so stopping runs
    // as ordinary code rather than inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every waiting pull and idle connection is a descriptor: allow as many
    // as the system lets this process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    std::error_code ignored;
    std::filesystem::create_directories(options.dataDir, ignored);
    std::unique_ptr<SyncHttpServer> server;
    try {
        server = std::make_unique<SyncHttpServer>(options);
    } catch (const std::exception& e) {
        logLine(std::string("cannot start: ") + e.what());
        return 1;
    }
    auto bound = server->bind();
    if (auto* problem = std::get_if<std::string>(&bound)) {
        logLine("cannot start: " + *problem);
        return 1;
    }

    logLine("started on " + options.host + ":" + std::to_string(std::get<int>(bound)) +
            " with data in " + options.dataDir);
    std::thread serving([&] {
        server->run();
        kill(getpid(), SIGTERM); // the accept loop ended on its own
    });
    serving.detach();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    logLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    server->stop();
    // Every acknowledged change is committed before its answer is sent, so
    // once no request is being handled nothing is lost by leaving at once;
    // idle kept-alive connections are not waited for.
    const bool idle = server->waitUntilIdle(std::chrono::seconds(10));
    logLine(idle ? "stopped" : "stopped with requests still running");
    std::_Exit(0);
}
