// The server's merge rules, driven in-process on one user's database.
#include "UserDatabase.h"
#include "UserDatabaseRegistry.h"

#include <TestSupport.h>

#include <gtest/gtest.h>

#include <thread>

using nlohmann::json;
using syncserver::PushRequest;
using syncserver::PushResult;
using syncserver::UserDatabase;

namespace {

json create(const std::string& cls, const std::string& pk, json fields) {
    return {{"op", "create"}, {"class", cls}, {"pk", pk}, {"fields", std::move(fields)}};
}
json set(const std::string& cls, const std::string& pk, json fields) {
    return {{"op", "set"}, {"class", cls}, {"pk", pk}, {"fields", std::move(fields)}};
}
// A recovery's write: its values are as old as the server's history it read, up to `base`.
json since(std::int64_t base, json op) {
    op["as_of"] = base;
    return op;
}
// What a recovering copy's records reflect: per client id, the highest seq.
json seen(json clients) {
    return {{"op", "seen"}, {"clients", std::move(clients)}};
}
json remove(const std::string& cls, const std::string& pk) {
    return {{"op", "delete"}, {"class", cls}, {"pk", pk}};
}
json listOp(const std::string& op, const std::string& owner, const std::string& target) {
    return {
        {"op", op}, {"class", "ClientItem"}, {"pk", owner}, {"prop", "tasks"}, {"target", target}};
}

struct Push {
    std::string client;
    std::int64_t seq;
    json ops;
    // Made under a number the client gave to another change before its copy went back.
    bool reused = false;
};

// A title sent again by a recovery, from the write `origin`, newer than the writes `replaces`.
json withOrigins(json op, const char* origin, const char* replaces) {
    op["origins"] = {{"title", origin}};
    if (*replaces)
        op["replaces"] = {{"title", replaces}};
    return op;
}

struct MergeCase {
    const char* name;
    std::vector<Push> pushes; // in server order
    json expected;            // the snapshot afterwards
};

void PrintTo(const MergeCase& mergeCase, std::ostream* out) {
    *out << mergeCase.name;
}

const json seedTask = create("TaskItem", "T", {{"title", "a"}, {"done", false}, {"memo", ""}});
const json seedClient = create("ClientItem", "C", {{"name", "c"}, {"index", 1}});

std::vector<MergeCase> mergeCases() {
    return {
        {"last writer per field wins, other fields survive",
         {{"A", 1, {seedTask}},
          {"B", 1, {set("TaskItem", "T", {{"title", "b"}, {"memo", "m"}})}},
          {"A", 2, {set("TaskItem", "T", {{"title", "c"}, {"done", true}})}}},
         {{"TaskItem", {{"T", {{"title", "c"}, {"done", true}, {"memo", "m"}}}}}}},
        {"a deletion wins over a later edit and a re-create",
         {{"A", 1, {seedTask}},
          {"A", 2, {remove("TaskItem", "T")}},
          {"B", 1, {set("TaskItem", "T", {{"title", "offline"}})}},
          {"B", 2, {create("TaskItem", "T", {{"title", "again"}})}}},
         json::object()},
        {"concurrent appends to one list both survive",
         {{"A",
           1,
           {seedClient, create("TaskItem", "T1", json::object()),
            create("TaskItem", "T2", json::object())}},
          {"A", 2, {listOp("list_append", "C", "T1")}},
          {"B", 1, {listOp("list_append", "C", "T2")}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}, {"tasks", {"T1", "T2"}}}}}},
          {"TaskItem", {{"T1", json::object()}, {"T2", json::object()}}}}},
        {"a deleted record leaves every list, appends of missing records are dropped",
         {{"A",
           1,
           {seedClient, create("TaskItem", "T1", json::object()),
            create("TaskItem", "T2", json::object())}},
          {"A", 2, {listOp("list_append", "C", "T1"), listOp("list_append", "C", "T2")}},
          {"B", 1, {remove("TaskItem", "T1"), listOp("list_append", "C", "T9")}},
          {"B", 2, {listOp("list_remove", "C", "T2"), listOp("list_remove", "C", "T2")}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}}}}},
          {"TaskItem", {{"T2", json::object()}}}}},
        {"a retried push is applied once",
         {{"A", 1, {seedClient}},
          {"A", 2, {set("ClientItem", "C", {{"index", 5}})}},
          {"B", 1, {set("ClientItem", "C", {{"index", 7}})}},
          {"A", 2, {set("ClientItem", "C", {{"index", 5}})}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 7}}}}}}},
        // A record is made once: every write the server holds on it came after its creation, so a
        // create sent again (a copy put back that never had its answer) writes nothing.
        {"a create of a record the server holds writes nothing over it",
         {{"A", 1, {seedTask}},
          {"B", 1, {set("TaskItem", "T", {{"title", "b"}})}},
          {"C", 1, {create("TaskItem", "T", {{"title", "a"}, {"done", true}, {"memo", "m"}})}}},
         {{"TaskItem", {{"T", {{"title", "b"}, {"done", false}, {"memo", ""}}}}}}},
        // Two recoveries read the same history: R1 sends again x's old title, R2 holds a newer
        // one that replaced x's. R2's lands though R1's came after its history.
        {"a recovery's value newer than the one another recovery sent again meanwhile is written",
         {{"A", 1, {seedTask}},
          {"R1", 1, {since(1, withOrigins(set("TaskItem", "T", {{"title", "x's"}}), "x:5", ""))}},
          {"R2",
           1,
           {since(1, withOrigins(set("TaskItem", "T", {{"title", "newer"}}), "y:9", "x:5"))}}},
         {{"TaskItem", {{"T", {{"title", "newer"}, {"done", false}, {"memo", ""}}}}}}},
        {"a recovery's value does not replace one sent again that it does not name as older",
         {{"A", 1, {seedTask}},
          {"R1", 1, {since(1, withOrigins(set("TaskItem", "T", {{"title", "x's"}}), "x:5", ""))}},
          {"R2",
           1,
           {since(1, withOrigins(set("TaskItem", "T", {{"title", "other"}}), "y:9", "x:4"))}}},
         {{"TaskItem", {{"T", {{"title", "x's"}, {"done", false}, {"memo", ""}}}}}}},
        // B's change comes (again, from a copy put back) after a recovery brought back a title
        // newer than it: it writes nothing there, its other fields stand.
        {"a change the server's value is newer than writes nothing over it",
         {{"A", 1, {seedTask}},
          {"R1",
           1,
           {since(1, withOrigins(set("TaskItem", "T", {{"title", "newer"}}), "y:9", "B:1"))}},
          {"B", 1, {set("TaskItem", "T", {{"title", "older"}, {"memo", "b's"}})}}},
         {{"TaskItem", {{"T", {{"title", "newer"}, {"done", false}, {"memo", "b's"}}}}}}},
        // B's change came back with R's recovery (its values named as B's); A takes T off the
        // list since. B's change, sent again by a copy put back that never had its answer, is as
        // old as that recovery: its entry does not come back over A's removal.
        {"a change a recovery sent again is as old as that recovery",
         {{"A", 1, {seedClient}},
          {"R",
           1,
           {since(1, withOrigins(create("TaskItem", "T", {{"title", "b's"}}), "B:1", "")),
            since(1, listOp("list_append", "C", "T"))}},
          {"A", 2, {listOp("list_remove", "C", "T")}},
          {"B", 1, {create("TaskItem", "T", {{"title", "b's"}}), listOp("list_append", "C", "T")}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}}}}},
          {"TaskItem", {{"T", {{"title", "b's"}}}}}}},
        // R's recovery sent B's title again (named as B's); A wrote the title since. B's change,
        // sent by a copy put back, is as old as that recovery: A's title stays, and its field
        // nobody wrote since is written.
        {"a change a recovery sent again writes no field written after that recovery",
         {{"A", 1, {seedTask}},
          {"R", 1, {since(1, withOrigins(set("TaskItem", "T", {{"title", "b's"}}), "B:1", ""))}},
          {"A", 2, {set("TaskItem", "T", {{"title", "a's"}})}},
          {"B", 1, {set("TaskItem", "T", {{"title", "b's"}, {"memo", "b's"}})}}},
         {{"TaskItem", {{"T", {{"title", "a's"}, {"done", false}, {"memo", "b's"}}}}}}},
        // R's recovery had seen B's first change (not its second) when it took T off the list
        // and wrote its title: B's changes, sent by a copy put back, come after. The first is
        // older than what R wrote, its other field stands; the second is newer.
        {"a change a recovery had seen is older than what that recovery wrote",
         {{"A", 1, {seedClient, seedTask, listOp("list_append", "C", "T")}},
          {"R",
           1,
           {seen({{"B", 1}}), since(1, listOp("list_remove", "C", "T")),
            since(1, set("TaskItem", "T", {{"title", "r's"}}))}},
          {"B",
           1,
           {listOp("list_append", "C", "T"),
            set("TaskItem", "T", {{"title", "b's"}, {"memo", "b's"}})}},
          {"B", 2, {set("TaskItem", "T", {{"title", "b's second"}, {"done", true}})}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}}}}},
          {"TaskItem", {{"T", {{"title", "b's second"}, {"done", true}, {"memo", "b's"}}}}}}},
        // B's copy went back to before its change 1, which R had seen and sent again; B makes a
        // new change under that number, and says so: it is as new as it comes.
        {"a change made under a number given before is none of the changes a recovery saw",
         {{"A", 1, {seedTask}},
          {"R",
           1,
           {seen({{"B", 1}}),
            since(1, withOrigins(set("TaskItem", "T", {{"title", "b's first"}}), "B:1", ""))}},
          {"B", 1, {set("TaskItem", "T", {{"title", "b's new"}})}, true}},
         {{"TaskItem", {{"T", {{"title", "b's new"}, {"done", false}, {"memo", ""}}}}}}},
        // Two machines recover from the same history (version 1, without T): A's create lands,
        // B edits T, then C's create, read before either, must not put its values back.
        {"a recovery's create of a record made since its history writes nothing over it",
         {{"A", 1, {seedClient}},
          {"A", 2, {since(1, create("TaskItem", "T", {{"title", "A"}, {"done", false}}))}},
          {"B", 1, {set("TaskItem", "T", {{"title", "B"}})}},
          {"C", 1, {since(1, create("TaskItem", "T", {{"title", "C"}, {"done", true}}))}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}}}}},
          {"TaskItem", {{"T", {{"title", "B"}, {"done", false}}}}}}},
        {"a recovery writes the fields nobody wrote after its history",
         {{"A", 1, {seedTask}},
          {"B", 1, {set("TaskItem", "T", {{"title", "b"}})}},
          {"C", 1, {since(1, set("TaskItem", "T", {{"title", "c"}, {"memo", "c"}}))}},
          {"C", 2, {since(2, create("TaskItem", "T", {{"done", true}}))}}},
         {{"TaskItem", {{"T", {{"title", "b"}, {"done", true}, {"memo", "c"}}}}}}},
        // C recovers from the history up to version 2, which lists T; A took T off since.
        {"a recovery's list entry that a machine changed after its history stays as changed",
         {{"A", 1, {seedClient, create("TaskItem", "T", json::object())}},
          {"A", 2, {listOp("list_append", "C", "T")}},
          {"A", 3, {listOp("list_remove", "C", "T")}},
          {"C", 1, {since(2, listOp("list_append", "C", "T"))}},
          {"B", 1, {listOp("list_append", "C", "T")}},
          {"C", 2, {since(2, listOp("list_remove", "C", "T"))}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}, {"tasks", {"T"}}}}}},
          {"TaskItem", {{"T", json::object()}}}}},
        {"a recovery's list entry nobody changed after its history is written",
         {{"A", 1, {seedClient, create("TaskItem", "T1", json::object())}},
          {"A", 2, {create("TaskItem", "T2", json::object()), listOp("list_append", "C", "T2")}},
          {"C", 1, {since(2, listOp("list_append", "C", "T1"))}},
          {"C", 2, {since(2, listOp("list_remove", "C", "T2"))}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}, {"tasks", {"T1"}}}}}},
          {"TaskItem", {{"T1", json::object()}, {"T2", json::object()}}}}},
        // Three machines recover from one history (version 1), which never listed T: A and C
        // still list it, B took it off. B's removal outlives A's entry, which only puts back
        // what the server lost, and C's comes too late.
        {"a recovery's removal wins over an entry another recovery put back",
         {{"A", 1, {seedClient, create("TaskItem", "T", json::object())}},
          {"A", 2, {since(1, listOp("list_append", "C", "T"))}},
          {"B", 1, {since(1, listOp("list_remove", "C", "T"))}},
          {"C", 1, {since(1, listOp("list_append", "C", "T"))}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}}}}},
          {"TaskItem", {{"T", json::object()}}}}},
        // The server went back to a copy from before T was listed: A's removal of T is sent
        // again, and B's recovery, which read the history before it, no longer puts T back.
        {"a removal of an entry the server never listed is kept against older recoveries",
         {{"A", 1, {seedClient, create("TaskItem", "T", json::object())}},
          {"A", 2, {listOp("list_remove", "C", "T")}},
          {"B", 1, {since(1, listOp("list_append", "C", "T"))}}},
         {{"ClientItem", {{"C", {{"name", "c"}, {"index", 1}}}}},
          {"TaskItem", {{"T", json::object()}}}}},
    };
}

class ServerMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ServerMergeTest, ReachesTheExpectedRecords) {
    corvtest::ScratchDir dir;
    UserDatabase database(dir.file("user.sqlite").toStdString());
    for (const Push& push : GetParam().pushes)
        ASSERT_TRUE(std::holds_alternative<PushResult>(
            database.push(PushRequest{push.client, {{push.seq, push.ops, {}, push.reused}}})));
    EXPECT_EQ(database.snapshot(), GetParam().expected) << database.snapshot().dump(1);
}

std::string caseName(const ::testing::TestParamInfo<MergeCase>& param) {
    std::string name = param.param.name;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rules, ServerMergeTest, ::testing::ValuesIn(mergeCases()), caseName);

// Replaying the history from version 0 on an empty copy reaches the server's
// records: what clients do. Dropped instructions are not in the history.
TEST(ServerHistoryTest, ReplayedHistoryReachesTheServerRecords) {
    corvtest::ScratchDir dir;
    UserDatabase server(dir.file("server.sqlite").toStdString());
    for (const auto& mergeCase : mergeCases()) {
        for (const Push& push : mergeCase.pushes)
            ASSERT_TRUE(std::holds_alternative<PushResult>(
                server.push(PushRequest{push.client + mergeCase.name, {{push.seq, push.ops}}})));
    }
    UserDatabase replica(dir.file("replica.sqlite").toStdString());
    const auto page = server.changesAfter(0, std::chrono::milliseconds(0));
    EXPECT_FALSE(page.more);
    std::int64_t seq = 0;
    for (const auto& changeset : page.changesets) {
        EXPECT_EQ(changeset.ops.find("offline"), std::string::npos) << "a dropped set was kept";
        EXPECT_EQ(changeset.ops.find("again"), std::string::npos) << "a dropped create was kept";
        ASSERT_TRUE(std::holds_alternative<PushResult>(
            replica.push(PushRequest{"replay", {{++seq, json::parse(changeset.ops)}}})));
    }
    EXPECT_EQ(replica.snapshot(), server.snapshot());
}

TEST(ServerHistoryTest, RetriedPushKeepsTheVersionAndAcknowledgesAgain) {
    corvtest::ScratchDir dir;
    UserDatabase database(dir.file("user.sqlite").toStdString());
    const PushRequest push{"A", {{1, {seedClient}}, {2, {set("ClientItem", "C", {{"index", 2}})}}}};
    const auto first = std::get<PushResult>(database.push(push));
    const auto retried = std::get<PushResult>(database.push(push));
    EXPECT_EQ(first.acked, 2);
    EXPECT_EQ(first.version, 2);
    EXPECT_EQ(retried.acked, 2);
    EXPECT_EQ(retried.version, 2);
}

TEST(ServerHistoryTest, WaitingPullWakesOnPushAndPagesLongHistories) {
    corvtest::ScratchDir dir;
    UserDatabase database(dir.file("user.sqlite").toStdString());
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(std::holds_alternative<PushResult>(
            database.push(PushRequest{"A", {{1, {seedClient}}}})));
    });
    const auto page = database.changesAfter(0, std::chrono::seconds(10));
    pusher.join();
    ASSERT_EQ(page.changesets.size(), 1u);
    EXPECT_EQ(page.changesets[0].client, "A");

    for (std::int64_t seq = 2; seq <= 6; ++seq)
        ASSERT_TRUE(std::holds_alternative<PushResult>(
            database.push(PushRequest{"A", {{seq, {set("ClientItem", "C", {{"index", seq}})}}}})));
    const auto first = database.changesAfter(0, std::chrono::milliseconds(0), 4);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(first.changesets.back().version, 4);
    const auto rest = database.changesAfter(4, std::chrono::milliseconds(0), 4);
    EXPECT_FALSE(rest.more);
    EXPECT_EQ(rest.changesets.size(), 2u);
}

// Only the served database is opened, and one that nobody holds is closed
// once idle; one that a request or waiting pull holds stays open.
TEST(UserDatabaseRegistryTest, ServesOneNameAndClosesIdleDatabases) {
    corvtest::ScratchDir dir;
    syncserver::UserDatabaseRegistry registry(dir.path().toStdString());
    EXPECT_TRUE(syncserver::UserDatabaseRegistry::serves("ZiZov"));
    EXPECT_FALSE(syncserver::UserDatabaseRegistry::serves("Other"));
    EXPECT_FALSE(syncserver::UserDatabaseRegistry::serves("zizov"));

    auto held = registry.open("a", "ZiZov");
    registry.open("b", "ZiZov");
    EXPECT_EQ(registry.openCount(), 2u);
    EXPECT_EQ(registry.closeIdle(std::chrono::hours(1)), 0u);
    EXPECT_EQ(registry.closeIdle(std::chrono::seconds(0)), 1u);
    EXPECT_EQ(registry.openCount(), 1u);
    held.reset();
    EXPECT_EQ(registry.closeIdle(std::chrono::seconds(0)), 1u);
    EXPECT_EQ(registry.openCount(), 0u);
    // Reopened, its data is there.
    EXPECT_TRUE(std::holds_alternative<PushResult>(
        registry.open("a", "ZiZov")->push(PushRequest{"A", {{1, {seedClient}}}})));
    registry.closeIdle(std::chrono::seconds(0));
    EXPECT_EQ(registry.open("a", "ZiZov")->version(), 1);
}

} // namespace
