// The randomised convergence run of the sync tests, longer: more rounds and events per seed, over
// several seeds (CORV_SYNC_SEED: the first; CORV_SYNC_RUNS: how many, default 5). Prints each
// failure with its seed; the counters say how many runs held.
#include "ConvergenceRun.h"

#include <client/SyncManager.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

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
