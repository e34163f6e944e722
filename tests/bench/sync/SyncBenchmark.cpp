// Sync on loopback: how long a commit on one machine takes to notify a live
// result on another, and how long 10,000 changes take to cross (from the
// first local commit on A until B holds the last). Both machines share this
// process's one thread, so each waits while the other works. And the sync
// tests' randomised convergence run at greater length.
#include "ConvergenceRun.h"
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include "SyncRecords.h"
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using synctest::SyncDevice;
using synctest::SyncServerProcess;

// Runs the event loop until `done` holds; false after `timeoutMs`.
template <class Done> bool runUntil(Done done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One server and two machines of one user, made once for all benchmarks.
struct TwoMachines {
    SyncServerProcess server{synctest::servedSchemaArguments()};
    SyncDevice a;
    SyncDevice b;
    QString cardId;
    bool ready = false;

    TwoMachines() {
        if (!server.start())
            return;
        syncclient::setTrustedCaForTesting(server.caPem());
        if (a.logIn(server, "bench@example.com", "uid-bench", true) ||
            b.logIn(server, "bench@example.com", "uid-bench", false) || !a.connect() ||
            !b.connect())
            return;
        a.use();
        const auto board = synctest::createBoard("Bench");
        const auto card = synctest::createCard("Card");
        if (!board || !card || !synctest::appendCard(board->id, *card))
            return;
        cardId = card->id;
        ready = a.waitUntilSynced(server) && b.waitUntilSynced(server);
    }
};

TwoMachines& machines() {
    static TwoMachines instance;
    return instance;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void BM_CommitOnAToNotificationOnB(benchmark::State& state) {
    TwoMachines& m = machines();
    if (!m.ready)
        return state.SkipWithError("the sync server or the machines did not start");
    m.b.use();
    auto cardsOnB = synctest::openSyncedRealm()->objects<Card>();
    int notifications = 0;
    auto token = cardsOnB.observe([&](const store::CollectionChange&) { ++notifications; });
    runUntil([&] { return notifications == 1; });

    std::vector<double> latenciesMs;
    int round = 0;
    m.a.use();
    for (auto _ : state) {
        const int before = notifications;
        QElapsedTimer clock;
        clock.start();
        const QString title = QStringLiteral("title %1").arg(++round);
        synctest::updateCard(m.cardId, [&](Card& card) { card.title = title; });
        if (!runUntil([&] { return notifications > before; }))
            return state.SkipWithError("the change did not arrive on B");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        latenciesMs.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = percentile(latenciesMs, 0.5);
    state.counters["p99_ms"] = percentile(latenciesMs, 0.99);
}
BENCHMARK(BM_CommitOnAToNotificationOnB)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

void BM_TenThousandChangesFromAToB(benchmark::State& state) {
    TwoMachines& m = machines();
    if (!m.ready)
        return state.SkipWithError("the sync server or the machines did not start");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        m.a.use();
        for (int i = 0; i < 10000; ++i)
            synctest::updateCard(m.cardId,
                                 [&](Card& card) { card.memo = QStringLiteral("memo %1").arg(i); });
        const auto* sessionA = m.a.session();
        const auto* sessionB = m.b.session();
        if (!runUntil([&] { return sessionA->isUploadComplete(); }) || !runUntil([&] {
                return sessionB->downloadedVersion() >= sessionA->downloadedVersion() &&
                       sessionB->downloadedVersion() ==
                           synctest::serverVersion(m.server,
                                                   syncclient::SyncUser::current()->identity());
            }))
            return state.SkipWithError("the changes did not all arrive on B");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        m.b.use();
        if (synctest::fetchCard(m.cardId)->memo != QStringLiteral("memo 9999"))
            return state.SkipWithError("B does not show the last change");
    }
}
BENCHMARK(BM_TenThousandChangesFromAToB)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The randomised convergence run of the sync tests, longer: more rounds and events per seed, over
// several seeds (CORV_SYNC_SEED: the first; CORV_SYNC_RUNS: how many, default 5). Prints each
// failure with its seed; the counters say how many runs failed.
quint32 environmentNumber(const char* name, quint32 otherwise) {
    const char* value = std::getenv(name);
    return value ? quint32(std::strtoul(value, nullptr, 10)) : otherwise;
}

void BM_ConvergenceRuns(benchmark::State& state) {
    const quint32 first =
        environmentNumber("CORV_SYNC_SEED", QRandomGenerator::global()->generate());
    const quint32 runs = environmentNumber("CORV_SYNC_RUNS", 5);
    int failures = 0;
    for (auto _ : state) {
        for (quint32 i = 0; i < runs; ++i) {
            synctest::ConvergenceSettings settings;
            settings.seed = first + i;
            settings.rounds = 40;
            settings.eventsPerRound = 100;
            if (const auto failure = synctest::runConvergence(settings)) {
                ++failures;
                std::fprintf(stderr, "%s\n\n", failure->c_str());
            }
        }
    }
    state.counters["runs"] = double(runs);
    state.counters["failed"] = failures;
    state.counters["first_seed"] = double(first);
}
BENCHMARK(BM_ConvergenceRuns)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // The machines' folders and the server's live in a home of their own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    syncclient::SyncManager::shared().endAll();
    benchmark::Shutdown();
    return 0;
}
