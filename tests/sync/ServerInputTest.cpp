// What the sync server makes of its input, in-process: the cost of parsing a body, the dates it
// takes, what it logs, and how it opens databases when the process runs out of files.
#include "JsonBody.h"
#include "PushRequest.h"
#include "ServedSchema.h"
#include "ServerLog.h"
#include "UserDatabaseRegistry.h"
#include "support/LimitBodies.h"

#include <SyncProtocol.h>
#include <TestSupport.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::chrono::duration<double> threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Any body within the limit is parsed or refused within a second of the worker's time: the cost
// must grow with the size of the body, not with the square of the number of objects in it.
TEST(ServerInputTest, AnyBodyWithinTheLimitIsParsedOrRefusedInLinearTime) {
    const std::string push = R"({"client":"c","changesets":[{"seq":1,"ops":[)";
    const std::string end = "]}]}";
    const std::string tinyOp = R"({"op":"delete","class":"TaskItem","pk":"T"})";
    const struct {
        const char* name;
        std::string body;
        bool push;
        bool accepted;
    } cases[] = {
        {"a push of empty objects as instructions", synctest::filledToTheLimit(push, "{}", end),
         true, false},
        {"a push of tiny instructions", synctest::filledToTheLimit(push, tinyOp, end), true, true},
        {"an array of empty objects", synctest::filledToTheLimit("[", "{}", "]"), false, true},
        {"an array of empty arrays", synctest::filledToTheLimit("[", "[]", "]"), false, true},
        {"an object of empty objects", synctest::filledToTheLimit("{", R"("k":{})", "}"), false,
         true},
        {"nesting to the limit", std::string(8 << 20, '['), false, false},
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body.name);
        ASSERT_LE(body.body.size(), syncprotocol::maxRequestBytes);
        const auto started = threadCpuTime();
        const bool accepted = body.push ? std::holds_alternative<syncserver::PushRequest>(
                                              syncserver::parsePushRequest(body.body))
                                        : syncserver::parseRequestBody(body.body).has_value();
        const auto took = threadCpuTime() - started;
        EXPECT_EQ(accepted, body.accepted);
        EXPECT_LT(took.count(), 1.0);
    }
}

TEST(ServerInputTest, DeadlinesAreTakenFromTheYear1ToTheYear9999) {
    const auto withDeadline = [](const json& value) {
        return syncserver::schemaError(
            {{"op", "set"}, {"class", "TaskItem"}, {"pk", "T"}, {"fields", {{"deadLine", value}}}});
    };
    for (const json& taken : {json(nullptr), json(0), json(syncprotocol::minDateMs),
                              json(syncprotocol::maxDateMs), json(-1)})
        EXPECT_EQ(withDeadline(taken), "") << taken;
    for (const json& refused :
         {json(syncprotocol::minDateMs - 1), json(syncprotocol::maxDateMs + 1),
          json(std::numeric_limits<std::int64_t>::min()),
          json(std::numeric_limits<std::int64_t>::max())})
        EXPECT_NE(withDeadline(refused), "") << refused;
}

TEST(ServerInputTest, LoggedValuesShowEveryLineBreakingOrFormatCharacterEscaped) {
    const struct {
        std::string value;
        std::string logged;
    } cases[] = {
        {"plain ÄÖ €", "plain ÄÖ €"},
        {"a\nb\rc\td\\", R"(a\nb\rc\td\\)"},
        {"\x01\x1f\x7f", R"(\x01\x1f\x7f)"},
        {"next\xc2\x85line", R"(next\u0085line)"},
        {"c1 \xc2\x80 \xc2\x9f", R"(c1 \u0080 \u009f)"},
        {"line\xe2\x80\xa8sep\xe2\x80\xa9para", R"(line\u2028sep\u2029para)"},
        // Format characters, which reorder or hide what a reader of the log sees: the bidi
        // overrides and isolates, the Arabic letter mark, zero widths, a tag character.
        {"user\xe2\x80\xaegnp.exe", R"(user\u202egnp.exe)"},
        {"\xe2\x81\xa6"
         "a\xe2\x81\xa7"
         "b\xe2\x81\xa8"
         "c\xe2\x81\xa9",
         R"(\u2066a\u2067b\u2068c\u2069)"},
        {"\xd8\x9c\xe2\x80\x8b\xef\xbb\xbf\xc2\xad", R"(\u061c\u200b\ufeff\u00ad)"},
        {"tag\xf3\xa0\x80\x81", R"(tag\U000e0001)"},
        // Neither: the character after the C1 range, another from E2 80, a letter from beyond
        // the first 64K, a cut sequence and a stray continuation byte.
        {"\xc2\xa0\xe2\x80\xa6 \xf0\x9d\x90\x80 \xc2 \x80",
         "\xc2\xa0\xe2\x80\xa6 \xf0\x9d\x90\x80 \xc2 \x80"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(syncserver::escapeControlCharacters(entry.value), entry.logged) << entry.logged;
}

// Files this process has open now.
int openFiles() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// In a child process whose descriptor limit leaves room for a few databases: idle ones are
// closed, least recently used first, to open others; once every open one is in use, opening
// another says that the process is out of files.
void openDatabasesWithFewFilesLeft(const std::filesystem::path& root) {
    rlimit files{};
    files.rlim_cur = files.rlim_max = rlim_t(openFiles() + 16);
    if (setrlimit(RLIMIT_NOFILE, &files) != 0)
        std::_Exit(10);
    syncserver::UserDatabaseRegistry registry(root);
    for (int user = 0; user < 40; ++user) {
        try {
            registry.open("idle" + std::to_string(user), "ZiZov")->version();
        } catch (const std::exception&) {
            std::_Exit(20 + user); // not opened although idle ones could be closed
        }
    }
    if (registry.openCount() >= 40)
        std::_Exit(11);
    std::vector<std::shared_ptr<syncserver::UserDatabase>> held;
    for (int user = 0; user < 40; ++user) {
        try {
            held.push_back(registry.open("busy" + std::to_string(user), "ZiZov"));
        } catch (const syncserver::SqliteOutOfFiles&) {
            std::_Exit(held.empty() ? 12 : 0);
        } catch (const std::exception&) {
            std::_Exit(13); // out of files, told as another failure
        }
    }
    std::_Exit(14);
}

TEST(ServerInputDeathTest, RunningOutOfFilesClosesIdleDatabasesAndThenSaysSo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    corvtest::ScratchDir dir;
    const std::filesystem::path root = dir.file("users").toStdString();
    EXPECT_EXIT(openDatabasesWithFewFilesLeft(root), ::testing::ExitedWithCode(0), "");
}

} // namespace
