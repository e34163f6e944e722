// Three machines of one user and one server, driven by a seeded random run of edits, deletions,
// list changes, offline periods, local databases and server data put back to earlier copies and
// machines killed; at every quiet point all must agree and hold what the machines wrote last.
// CORV_SYNC_SEED=<n> runs one seed of one's own instead of the fixed ones.
#include "ConvergenceRun.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdlib>
#include <string>

namespace {

const quint32 fixedSeeds[] = {11, 2026, 40961};

class SyncConvergenceTest : public ::testing::TestWithParam<quint32> {};

TEST_P(SyncConvergenceTest, MachinesAgreeAndKeepTheLastWritesThroughRandomFailures) {
    synctest::ConvergenceSettings settings;
    settings.seed = GetParam();
    if (const char* seed = std::getenv("CORV_SYNC_SEED")) {
        if (GetParam() != fixedSeeds[0])
            GTEST_SKIP() << "CORV_SYNC_SEED runs once";
        settings.seed = quint32(std::strtoul(seed, nullptr, 10));
    }
    const auto failure = synctest::runConvergence(settings);
    EXPECT_FALSE(failure) << *failure;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncConvergenceTest, ::testing::ValuesIn(fixedSeeds));

} // namespace
