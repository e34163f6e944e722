// The sync server under load on loopback: how long an ordinary request takes
// (a fresh TLS connection and one pull that does not wait) while the server
// holds 10,000 waiting pulls, or while 1,000 connections send their headers a
// byte at a time; and the server's memory per waiting pull, once the pulls have
// gone and after one body at the size limit, each read with no request under
// way. The crowd comes from this process's own thread of connections; bounded
// in count and time.
#include "LimitBodies.h"
#include "LoadClient.h"
#include "ProtocolClient.h"
#include "SyncServerProcess.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using synctest::LoadClient;
using synctest::ProtocolClient;
using synctest::SyncServerProcess;

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// Times ordinary requests of a user of its own, one per iteration, spaced so
// that they span the crowd's comings and goings.
void timeOrdinaryRequests(benchmark::State& state, SyncServerProcess& server,
                          const std::string& token) {
    std::vector<double> latenciesMs;
    int failed = 0;
    for (auto _ : state) {
        ProtocolClient http(server.port(), server.caFile().toStdString());
        const auto started = std::chrono::steady_clock::now();
        const auto reply = http.get("/realms/~/ZiZov/changes?after=0&wait=0", token);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - started;
        failed += reply.status != 200;
        latenciesMs.push_back(took.count());
        state.SetIterationTime(took.count() / 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    state.counters["median_ms"] = percentile(latenciesMs, 0.5);
    state.counters["p99_ms"] = percentile(latenciesMs, 0.99);
    state.counters["failed"] = failed;
}

void BM_OrdinaryRequestWhileTenThousandPullsWait(benchmark::State& state) {
    constexpr int pulls = 10000;
    SyncServerProcess server(
        {"--max-pulls-per-user", "20000", "--max-connections-per-address", "20000"});
    if (!server.start())
        return state.SkipWithError("the sync server did not start");
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const std::string crowd = http.session("crowd@example.com", "uid-crowd", true)["access_token"];
    const std::string token = http.session("solo@example.com", "uid-solo", true)["access_token"];
    const long before = server.residentKilobytes();

    auto crowdClient = std::make_unique<LoadClient>(server.port(), server.caFile().toStdString());
    LoadClient& load = *crowdClient;
    const int held = load.holdWaitingPulls(
        pulls, "/realms/~/ZiZov/changes?wait=25000&after=", crowd, 500, std::chrono::seconds(60));
    const auto crowdHeld = std::chrono::steady_clock::now();
    if (held < pulls)
        return state.SkipWithError("the waiting pulls could not all be opened");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last pulls arrive
    const long during = server.residentKilobytes();

    timeOrdinaryRequests(state, server, token);
    state.counters["waiting_pulls"] = held;
    state.counters["answered_early"] = load.answers();
    state.counters["server_kib_per_pull"] = double(during - before) / held;
    state.counters["server_rss_mib"] = double(during) / 1024;

    // The crowd leaves. A waiting pull notices that its client has gone when its wait ends and
    // it answers: the server's memory is read again once every wait has ended, a few seconds
    // after the last answer, with no request since.
    crowdClient.reset();
    std::this_thread::sleep_until(crowdHeld + std::chrono::seconds(25 + 3));
    const long after = server.residentKilobytes();

    // One body at the size limit (parsed whole, then refused) from a client that keeps a
    // waiting pull open, as every signed-in one does; read again a few seconds later.
    LoadClient signedIn(server.port(), server.caFile().toStdString());
    signedIn.holdWaitingPulls(1, "/realms/~/ZiZov/changes?wait=25000&after=", token, 1,
                              std::chrono::seconds(10));
    const long beforeBody = server.residentKilobytes();
    const int bodyStatus =
        http.post("/realms/~/ZiZov/push", synctest::pushFilledWith("{}"), token).status;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long afterBody = server.residentKilobytes();
    signedIn.stop();

    state.counters["server_rss_before_mib"] = double(before) / 1024;
    state.counters["server_rss_after_mib"] = double(after) / 1024;
    state.counters["server_rss_after_ratio"] = double(after) / double(before);
    state.counters["server_rss_before_body_mib"] = double(beforeBody) / 1024;
    state.counters["server_rss_after_body_mib"] = double(afterBody) / 1024;
    state.counters["body_refused"] = bodyStatus == 400;
    // The bounds the server is held to: at most 48 KiB per waiting pull, and back within twice
    // its memory before the crowd once the crowd or the large body has gone.
    state.counters["memory_within_bounds"] =
        double(during - before) / held <= 48 && after <= 2 * before && afterBody <= 2 * before;
}
BENCHMARK(BM_OrdinaryRequestWhileTenThousandPullsWait)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_OrdinaryRequestWhileThousandSendHeadersSlowly(benchmark::State& state) {
    constexpr int slow = 1000;
    SyncServerProcess server({"--max-connections-per-address", "20000"});
    if (!server.start())
        return state.SkipWithError("the sync server did not start");
    ProtocolClient http(server.port(), server.caFile().toStdString());
    const std::string token = http.session("solo@example.com", "uid-solo", true)["access_token"];

    LoadClient load(server.port(), server.caFile().toStdString());
    if (load.holdSlowHeaders(slow, std::chrono::milliseconds(500), 200, std::chrono::seconds(60)) <
        slow)
        return state.SkipWithError("the slow connections could not all be opened");
    timeOrdinaryRequests(state, server, token);
    state.counters["slow_connections"] = slow;
    load.stop();
}
// 300 iterations at about 45 ms each span more than the server's 10 s header
// deadline, so the crowd's reconnections are part of the load.
BENCHMARK(BM_OrdinaryRequestWhileThousandSendHeadersSlowly)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    synctest::raiseOpenFileLimit();
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
