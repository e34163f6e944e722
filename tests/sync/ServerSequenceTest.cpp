// What the server does with a client's sequence numbers: a retry is applied once, and a number it
// holds already with other content is refused, writing nothing (a client whose local copy went
// back to an earlier state must never be told that its new changes were stored).
#include "UserDatabase.h"

#include <StoreDamage.h>
#include <SyncProtocol.h>
#include <TestSupport.h>

#include <gtest/gtest.h>

using nlohmann::json;
using syncserver::PushRefusal;
using syncserver::PushRequest;
using syncserver::PushResult;
using syncserver::UserDatabase;

namespace {

json create(const std::string& pk, const std::string& name) {
    return {{"op", "create"},
            {"class", "ClientItem"},
            {"pk", pk},
            {"fields", {{"name", name}, {"index", 1}}}};
}

json rename(const std::string& pk, const std::string& name) {
    return {{"op", "set"}, {"class", "ClientItem"}, {"pk", pk}, {"fields", {{"name", name}}}};
}

TEST(ServerSequenceTest, AStoredSeqIsARetryOnlyWithTheContentStoredUnderIt) {
    struct Case {
        const char* name;
        std::vector<PushRequest> pushes; // the last one is checked
        const char* refusal;             // nullptr: acknowledged
        std::int64_t refusedSeq;
        std::int64_t acked;
    };
    const PushRequest first{"c", {{1, {create("A", "a")}}, {2, {create("B", "b")}}}};
    const std::vector<Case> cases = {
        {"the same content again", {first, {"c", {{2, {create("B", "b")}}}}}, nullptr, 0, 2},
        {"other content under a stored seq",
         {first, {"c", {{2, {create("X", "x")}}}}},
         syncprotocol::error::sequenceReused,
         2,
         2},
        {"a retry, then other content, then a new seq",
         {first,
          {"c", {{1, {create("A", "a")}}, {2, {create("X", "x")}}, {3, {create("Y", "y")}}}}},
         syncprotocol::error::sequenceReused,
         2,
         2},
        {"a jump past the stored seqs",
         {first, {"c", {{4, {create("X", "x")}}}}},
         syncprotocol::error::sequenceGap,
         4,
         2},
        {"the same seq of another client",
         {first, {"d", {{1, {create("X", "x")}}}}},
         nullptr,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::ScratchDir dir;
        UserDatabase database(dir.file("ZiZov.sqlite").toStdString());
        for (std::size_t i = 0; i + 1 < c.pushes.size(); ++i)
            ASSERT_TRUE(std::holds_alternative<PushResult>(database.push(c.pushes[i])));
        const json before = database.snapshot();
        const std::int64_t version = database.version();

        const auto answer = database.push(c.pushes.back());
        if (!c.refusal) {
            ASSERT_TRUE(std::holds_alternative<PushResult>(answer));
            EXPECT_EQ(std::get<PushResult>(answer).acked, c.acked);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PushRefusal>(answer));
        const PushRefusal& refusal = std::get<PushRefusal>(answer);
        EXPECT_EQ(refusal.code, c.refusal);
        EXPECT_EQ(refusal.seq, c.refusedSeq);
        EXPECT_EQ(refusal.acked, c.acked);
        // Nothing of the push was written.
        EXPECT_EQ(database.snapshot(), before);
        EXPECT_EQ(database.version(), version);
        // What was stored is still recognised as such.
        const auto retried = database.push(first);
        ASSERT_TRUE(std::holds_alternative<PushResult>(retried));
        EXPECT_EQ(database.version(), version);
    }
}

// A client that starts anew sends its unsent changes under its new id, naming the id and seq each
// was first made under; a copy of its database put back sends them again under that first id, or
// under yet another. Each change is applied once; other content under the same origin is new.
TEST(ServerSequenceTest, AChangeIsAppliedOnceWhateverIdItComesUnder) {
    enum class Outcome { skipped, applied, refused };
    struct Case {
        const char* name;
        PushRequest again;
        Outcome outcome;
    };
    const auto from = [](std::string client, std::int64_t seq, const json& op,
                         std::optional<std::pair<std::string, std::int64_t>> origin) {
        return PushRequest{std::move(client), {{seq, {op}, std::move(origin)}}};
    };
    // Other content under the id and seq of a change stored already is another change that a copy
    // which went back made under the same number: it never passes for that change.
    const std::vector<Case> cases = {
        {"under its first id", from("c", 2, create("B", "b"), std::nullopt), Outcome::skipped},
        {"under a third id", from("e", 1, create("B", "b"), std::pair{"c", 2}), Outcome::skipped},
        {"under its first id, with other content", from("c", 2, rename("B", "x"), std::nullopt),
         Outcome::refused},
        {"under a third id, with other content", from("e", 1, rename("B", "x"), std::pair{"c", 2}),
         Outcome::applied},
        {"under a third id, naming a seq stored under its first id, with other content",
         from("e", 1, rename("B", "x"), std::pair{"c", 1}), Outcome::applied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::ScratchDir dir;
        UserDatabase database(dir.file("ZiZov.sqlite").toStdString());
        // c stored seq 1; its second change went up under d, which started anew.
        ASSERT_TRUE(
            std::holds_alternative<PushResult>(database.push({"c", {{1, {create("A", "a")}}}})));
        ASSERT_TRUE(std::holds_alternative<PushResult>(
            database.push(from("d", 1, create("B", "b"), std::pair{"c", 2}))));
        // Another machine renames B since.
        ASSERT_TRUE(std::holds_alternative<PushResult>(
            database.push({"o",
                           {{1,
                             {{{"op", "set"},
                               {"class", "ClientItem"},
                               {"pk", "B"},
                               {"fields", {{"name", "o's"}}}}}}}})));
        const std::int64_t version = database.version();

        const auto answer = database.push(c.again);
        if (c.outcome == Outcome::refused) {
            ASSERT_TRUE(std::holds_alternative<PushRefusal>(answer));
            EXPECT_EQ(std::get<PushRefusal>(answer).code, syncprotocol::error::sequenceReused);
            EXPECT_EQ(std::get<PushRefusal>(answer).acked, 1);
        } else {
            ASSERT_TRUE(std::holds_alternative<PushResult>(answer));
            EXPECT_EQ(std::get<PushResult>(answer).acked, c.again.changesets.back().seq);
        }
        const bool applied = c.outcome == Outcome::applied;
        EXPECT_EQ(database.version(), applied ? version + 1 : version);
        EXPECT_EQ(database.snapshot()["ClientItem"]["B"]["name"], applied ? "x" : "o's");
        if (applied) {
            // Known by the id it came under, not by the one another change holds.
            const auto page = database.changesAfter(version, std::chrono::milliseconds(0), 10,
                                                    std::size_t(1) << 20);
            ASSERT_EQ(page.changesets.size(), 1u);
            EXPECT_EQ(page.changesets[0].origin, std::nullopt);
        }
    }
}

TEST(ServerSequenceTest, SeqsStoredBeforeTheirContentWasRememberedStayRetries) {
    corvtest::ScratchDir dir;
    const std::string path = dir.file("ZiZov.sqlite").toStdString();
    {
        UserDatabase database(path);
        ASSERT_TRUE(
            std::holds_alternative<PushResult>(database.push({"c", {{1, {create("A", "a")}}}})));
    }
    // A database written by a server that kept no digests.
    ASSERT_TRUE(corvtest::execSql(QString::fromStdString(path), "DROP TABLE client_seqs"));

    UserDatabase database(path);
    const auto answer =
        database.push({"c", {{1, {create("A", "other")}}, {2, {create("B", "b")}}}});
    ASSERT_TRUE(std::holds_alternative<PushResult>(answer));
    EXPECT_EQ(std::get<PushResult>(answer).acked, 2);
    EXPECT_EQ(database.snapshot()["ClientItem"]["A"]["name"], "a");
    EXPECT_EQ(database.snapshot()["ClientItem"]["B"]["name"], "b");
}

// A database written before list entries told a recovery's from a machine's placement opens, and
// list changes go on being applied.
TEST(ServerSequenceTest, ListWritesFromBeforeRecoveriesWereMarkedOpen) {
    corvtest::ScratchDir dir;
    const std::string path = dir.file("ZiZov.sqlite").toStdString();
    const json append = {{"op", "list_append"},
                         {"class", "ClientItem"},
                         {"pk", "A"},
                         {"prop", "tasks"},
                         {"target", "T"}};
    {
        UserDatabase database(path);
        ASSERT_TRUE(std::holds_alternative<PushResult>(database.push(
            {"c",
             {{1,
               {create("A", "a"),
                {{"op", "create"}, {"class", "TaskItem"}, {"pk", "T"}, {"fields", json::object()}},
                append}}}})));
    }
    ASSERT_TRUE(corvtest::execSql(QString::fromStdString(path),
                                  "ALTER TABLE list_writes DROP COLUMN recovered"));

    UserDatabase database(path);
    json remove = append;
    remove["op"] = "list_remove";
    ASSERT_TRUE(
        std::holds_alternative<PushResult>(database.push({"c", {{2, {remove}}, {3, {append}}}})));
    EXPECT_EQ(database.snapshot()["ClientItem"]["A"]["tasks"], json::array({"T"}));
    EXPECT_EQ(database.version(), 3);
}

// A change whose first id another change holds is known by the id it comes under: what a
// recovery named under that first id (the other change's values) does not make it older.
TEST(ServerSequenceTest, AChangeWhoseFirstIdIsTakenIsNotAgedByTheOtherChange) {
    corvtest::ScratchDir dir;
    UserDatabase database(dir.file("ZiZov.sqlite").toStdString());
    const json task = {
        {"op", "create"}, {"class", "TaskItem"}, {"pk", "T"}, {"fields", {{"title", "t"}}}};
    const json append = {{"op", "list_append"},
                         {"class", "ClientItem"},
                         {"pk", "A"},
                         {"prop", "tasks"},
                         {"target", "T"}};
    json remove = append;
    remove["op"] = "list_remove";
    json recovered = {
        {"op", "set"}, {"class", "TaskItem"},          {"pk", "T"},
        {"as_of", 2},  {"fields", {{"title", "c's"}}}, {"origins", {{"title", "c:2"}}}};
    const std::vector<PushRequest> before = {
        {"c", {{1, {create("A", "a"), task}}}},
        // c's second change went up under d; a recovery sent its value again, naming it.
        {"d",
         {{1,
           {{{"op", "set"}, {"class", "TaskItem"}, {"pk", "T"}, {"fields", {{"title", "c's"}}}}},
           std::pair{"c", 2}}}},
        {"r", {{1, {recovered}}}},
        {"o", {{1, {append}}, {2, {remove}}}},
    };
    for (const PushRequest& push : before)
        ASSERT_TRUE(std::holds_alternative<PushResult>(database.push(push)));

    // Another change that a copy which went back made under c's second number.
    ASSERT_TRUE(std::holds_alternative<PushResult>(
        database.push({"e", {{1, {append}, std::pair{"c", 2}}}})));
    EXPECT_EQ(database.snapshot()["ClientItem"]["A"]["tasks"], json::array({"T"}));
}

} // namespace
