// The sync server's parse of a request body at the size limit, made of the smallest pieces a
// client can send: the cost must grow with the size of the body alone.
#include "JsonBody.h"
#include "LimitBodies.h"
#include "PushRequest.h"

#include <SyncProtocol.h>

#include <benchmark/benchmark.h>

#include <string>
#include <variant>

namespace {

// 8 MiB of "{}" instructions (about 2.8 million objects): parsed whole, then refused.
void BM_PushOfEmptyObjects(benchmark::State& state) {
    const std::string body = synctest::pushFilledWith("{}");
    for (auto _ : state) {
        auto parsed = syncserver::parsePushRequest(body);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["body_mib"] = double(body.size()) / (1 << 20);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_PushOfEmptyObjects)->Unit(benchmark::kMillisecond)->Iterations(5);

// 8 MiB of the smallest valid instruction: parsed and checked against the served classes.
void BM_PushOfTinyInstructions(benchmark::State& state) {
    const std::string body =
        synctest::pushFilledWith(R"({"op":"delete","class":"TaskItem","pk":"T"})");
    for (auto _ : state) {
        auto parsed = syncserver::parsePushRequest(body);
        if (!std::holds_alternative<syncserver::PushRequest>(parsed))
            return state.SkipWithError("the push was refused");
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["body_mib"] = double(body.size()) / (1 << 20);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_PushOfTinyInstructions)->Unit(benchmark::kMillisecond)->Iterations(5);

// 8 MiB of opening brackets: refused at the first one beyond the nesting limit.
void BM_DeepNesting(benchmark::State& state) {
    const std::string body(syncprotocol::maxRequestBytes, '[');
    for (auto _ : state) {
        auto parsed = syncserver::parseRequestBody(body);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
