// corv-sync-server: the sync server for the users' synchronised databases.
#include "PrivateFiles.h"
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

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A data folder made by an earlier version, or by hand, may let other users
// of the machine read the accounts and the records: it is made private.
void makeDataFolderPrivate(const std::string& folder) {
    namespace fs = std::filesystem;
    using syncserver::logLine;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        try {
            syncserver::createPrivateFolders(folder);
        } catch (const fs::filesystem_error& e) {
            logLine(e.what()); // the accounts file cannot be opened then, which stops the start
        }
        return;
    }
    const fs::perms was = fs::status(folder, ec).permissions();
    if (ec || (was & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none)
        return;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(was) & 0777u);
    logLine(ec ? "cannot make the data folder " + folder + " private (it is " + mode +
                     "): " + ec.message()
               : "made the data folder " + folder + " private (it was " + mode + ", now 700)");
}

} // namespace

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

    // glibc raises its thresholds each time a large block is freed (up to
    // 32 MiB for mmap, twice that for trimming), after which what a large
    // body took stays at the top of its thread's heap, where malloc_trim
    // does not reach: fixed thresholds give blocks that large back at once.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);

    makeDataFolderPrivate(options.dataDir);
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
