// What the sync server makes of its input, in-process: the cost of parsing a body.
#include "JsonBody.h"
#include "PushRequest.h"

#include <SyncProtocol.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

using nlohmann::json;

namespace {

std::chrono::duration<double> threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// `item` repeated between `open` and `close`, separated by commas, to fill the body limit.
std::string filled(const std::string& open, const std::string& item, const std::string& close) {
    const std::size_t room = syncprotocol::maxRequestBytes - open.size() - close.size();
    std::string body = open;
    body.reserve(syncprotocol::maxRequestBytes);
    for (std::size_t count = 0; (count + 1) * (item.size() + 1) <= room; ++count)
        body += (count ? "," : "") + item;
    return body + close;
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
        {"a push of empty objects as instructions", filled(push, "{}", end), true, false},
        {"a push of tiny instructions", filled(push, tinyOp, end), true, true},
        {"an array of empty objects", filled("[", "{}", "]"), false, true},
        {"an array of empty arrays", filled("[", "[]", "]"), false, true},
        {"an object of empty objects", filled("{", R"("k":{})", "}"), false, true},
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

} // namespace
