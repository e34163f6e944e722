// What a pulled change may show while local changes still wait for the server.
#include "client/PendingChangeFilter.h"

#include <gtest/gtest.h>

using nlohmann::json;
using syncclient::PendingChangeFilter;

namespace {

json setOp(const std::string& pk, json fields) {
    return {{"op", "set"}, {"class", "TaskItem"}, {"pk", pk}, {"fields", std::move(fields)}};
}
json deleteOp(const std::string& cls, const std::string& pk) {
    return {{"op", "delete"}, {"class", cls}, {"pk", pk}};
}
json appendOp(const std::string& owner, const std::string& target) {
    return {{"op", "list_append"},
            {"class", "ClientItem"},
            {"pk", owner},
            {"prop", "tasks"},
            {"target", target}};
}

struct FilterCase {
    const char* name;
    json pulled;
    qint64 after; // pending changesets up to this seq already reached the server
    json expected;
};

TEST(PendingChangeFilterTest, KeepsWhatPendingChangesDoNotOverride) {
    // Pending: seq 3 sets T1.title, seq 4 deletes T2 and client C2.
    std::deque<store::Changeset> pending(2);
    pending[0].seq = 3;
    pending[0].ops = json::array({setOp("T1", {{"title", "mine"}})});
    pending[1].seq = 4;
    pending[1].ops = json::array({deleteOp("TaskItem", "T2"), deleteOp("ClientItem", "C2")});
    const PendingChangeFilter filter(pending);
    const std::vector<FilterCase> cases{
        {"a field set locally is left out, its other fields stay",
         json::array({setOp("T1", {{"title", "theirs"}, {"done", true}})}), 0,
         json::array({setOp("T1", {{"done", true}})})},
        {"a set with nothing left is dropped", json::array({setOp("T1", {{"title", "theirs"}})}), 0,
         json::array()},
        {"changes to a record deleted locally are dropped",
         json::array({setOp("T2", {{"memo", "m"}}), appendOp("C1", "T2"), appendOp("C2", "T3")}), 0,
         json::array()},
        {"deletions always pass", json::array({deleteOp("TaskItem", "T1")}), 0,
         json::array({deleteOp("TaskItem", "T1")})},
        {"pending changesets the server already has do not count",
         json::array({setOp("T1", {{"title", "theirs"}}), appendOp("C1", "T2")}), 4,
         json::array({setOp("T1", {{"title", "theirs"}}), appendOp("C1", "T2")})},
        {"only newer pending changesets count",
         json::array({setOp("T1", {{"title", "theirs"}}), appendOp("C1", "T2")}), 3,
         json::array({setOp("T1", {{"title", "theirs"}})})},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter.filter(c.pulled, c.after, 10), c.expected);
    }
    EXPECT_EQ(filter.headSeq(0), 4);
    EXPECT_EQ(PendingChangeFilter({}).headSeq(7), 7);
}

// A recovery's write read against version 5 is newer than the server's changesets up to 5 only:
// the server keeps what others wrote after it, so those show now.
TEST(PendingChangeFilterTest, ARecoverysWriteOverridesOnlyWhatItsHistoryHeld) {
    std::deque<store::Changeset> pending(1);
    pending[0].seq = 1;
    json recovered = setOp("T1", {{"title", "mine"}});
    recovered["as_of"] = 5;
    pending[0].ops = json::array({recovered});
    const PendingChangeFilter filter(pending);
    const json theirs = json::array({setOp("T1", {{"title", "theirs"}})});
    EXPECT_EQ(filter.filter(theirs, 0, 5), json::array());
    EXPECT_EQ(filter.filter(theirs, 0, 6), theirs);
    // A value sent again after it, from a write it names as older, does not show either.
    json older = theirs;
    older[0]["origins"] = {{"title", "x:3"}};
    pending[0].ops[0]["replaces"] = {{"title", "w:1 x:3"}};
    EXPECT_EQ(PendingChangeFilter(pending).filter(older, 0, 6), json::array());
    older[0]["origins"] = {{"title", "x:4"}};
    EXPECT_EQ(PendingChangeFilter(pending).filter(older, 0, 6), older);
    // Nor does a pending write hide a value that names it among the writes it replaces.
    json newer = theirs;
    newer[0]["replaces"] = {{"title", "w:1 me:1"}};
    EXPECT_EQ(PendingChangeFilter(pending, "me").filter(newer, 0, 4), newer);
    // A later local edit of the field overrides whatever comes.
    pending.push_back({2, json::array({setOp("T1", {{"title", "edited"}})})});
    EXPECT_EQ(PendingChangeFilter(pending).filter(theirs, 0, 6), json::array());
}

// A recovery of another machine sent a pending change's values again at version 5 (naming the
// change as the write they came from): the server takes the change, when it comes, as that old,
// and keeps what others wrote after it in each of its fields.
TEST(PendingChangeFilterTest, APendingChangeARecoverySentAgainIsAsOldAsThatRecovery) {
    std::deque<store::Changeset> pending(1);
    pending[0].seq = 1;
    pending[0].ops = json::array({setOp("T1", {{"title", "mine"}, {"memo", "mine"}})});
    PendingChangeFilter filter(pending, "me");
    EXPECT_TRUE(filter.isPending("me:1"));
    EXPECT_FALSE(filter.isPending("me:2"));
    const json theirs = json::array({setOp("T1", {{"title", "theirs"}, {"memo", "theirs"}})});
    filter.sentAgainAt("other:1", 5);
    EXPECT_EQ(filter.filter(theirs, 0, 6), json::array());
    filter.sentAgainAt("me:1", 5);
    EXPECT_EQ(filter.filter(theirs, 0, 5), json::array());
    EXPECT_EQ(filter.filter(theirs, 0, 6), theirs);
    filter.sentAgainAt("me:1", 7); // the first version that named it counts
    EXPECT_EQ(filter.filter(theirs, 0, 6), theirs);
}

// A create waiting to go up writes nothing on a record the server holds (one sent again by a copy
// put back): what the server sends of that record shows.
TEST(PendingChangeFilterTest, APendingCreateOverridesNothing) {
    json create = setOp("T1", {{"title", "made"}, {"done", false}});
    create["op"] = "create";
    const PendingChangeFilter filter({{1, json::array({create})}});
    const json theirs = json::array({setOp("T1", {{"title", "theirs"}})});
    EXPECT_EQ(filter.filter(theirs, 0, 6), theirs);
}

} // namespace
