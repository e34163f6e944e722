// What a client that starts anew sends to bring the server's records to its own: its own state
// where it saw the server's write, the server's where it never did.
#include "client/ServerState.h"

#include <gtest/gtest.h>

using nlohmann::json;
using syncclient::ServerState;

namespace {

json listOp(const char* kind, const std::string& target) {
    return {{"op", kind}, {"class", "Board"}, {"pk", "b"}, {"prop", "cards"}, {"target", target}};
}

struct Case {
    const char* name;
    bool secondSeen; // whether the local copy applied the second changeset
    json local;
    json expected;
    json removed = json::object(); // what the copy held and saw removed (Realm::removals)
};

TEST(ServerStateTest, SendsTheLocalStateOnlyOverWritesTheLocalCopyApplied) {
    ServerState state;
    // Version 1 (client x): a board listing two of three cards. Version 2 (client y): renamed, c2
    // taken off.
    state.apply(
        {{"version", 1},
         {"client", "x"},
         {"seq", 1},
         {"ops",
          {{{"op", "create"}, {"class", "Board"}, {"pk", "b"}, {"fields", {{"name", "one"}}}},
           {{"op", "create"}, {"class", "Card"}, {"pk", "c1"}, {"fields", json::object()}},
           {{"op", "create"}, {"class", "Card"}, {"pk", "c2"}, {"fields", json::object()}},
           {{"op", "create"}, {"class", "Card"}, {"pk", "c3"}, {"fields", json::object()}},
           listOp("list_append", "c1"),
           listOp("list_append", "c2")}}});
    state.apply({{"version", 2},
                 {"client", "y"},
                 {"seq", 1},
                 {"ops",
                  {{{"op", "set"}, {"class", "Board"}, {"pk", "b"}, {"fields", {{"name", "two"}}}},
                   listOp("list_remove", "c2")}}});
    const json cards = {{"c1", json::object()}, {"c2", json::object()}};
    const auto board = [](const char* name, json list) {
        json record{{"name", name}};
        if (!list.empty())
            record["cards"] = std::move(list);
        return json{{"b", record}};
    };
    const Case cases[] = {
        {"equal", true, {{"Board", board("two", {"c1"})}, {"Card", cards}}, json::array()},
        {"a field changed since a write the copy saw",
         true,
         {{"Board", board("mine", {"c1"})}, {"Card", cards}},
         {{{"op", "set"}, {"class", "Board"}, {"pk", "b"}, {"fields", {{"name", "mine"}}}}}},
        {"a write the copy never saw stands",
         false,
         {{"Board", board("one", {"c1", "c2"})}, {"Card", cards}},
         json::array()},
        {"a list entry the copy saw removed",
         true,
         {{"Board", board("two", json::array())}, {"Card", cards}},
         {listOp("list_remove", "c1")},
         {{"entries", {{"Board", {{"b", {{"cards", {"c1"}}}}}}}}}},
        {"a list entry the copy never held, though it saw a changeset so numbered",
         true,
         {{"Board", board("two", json::array())}, {"Card", cards}},
         json::array()},
        {"a record the copy saw deleted",
         true,
         {{"Board", board("two", {"c1"})}, {"Card", {{"c1", json::object()}}}},
         {{{"op", "delete"}, {"class", "Card"}, {"pk", "c2"}}},
         {{"records", {{"Card", {"c2"}}}}}},
        {"a record the copy never held, though it saw a changeset so numbered",
         true,
         {{"Board", board("two", {"c1"})}, {"Card", {{"c1", json::object()}}}},
         json::array()},
        {"a deletion the server lost",
         true,
         {{"Board", board("two", {"c1"})}, {"Card", cards}},
         {{{"op", "delete"}, {"class", "Card"}, {"pk", "c9"}}},
         {{"records", {{"Card", {"c9"}}}}}},
        {"an entry the copy put back after a removal it saw",
         true,
         {{"Board", board("two", {"c1", "c2"})}, {"Card", cards}},
         {listOp("list_append", "c2")}},
        {"a removal the server holds already",
         false,
         {{"Board", board("two", {"c1"})}, {"Card", cards}},
         json::array(),
         {{"entries", {{"Board", {{"b", {{"cards", {"c2"}}}}}}}}}},
        {"a removal of an entry the server never listed (it went back to an earlier copy)",
         true,
         {{"Board", board("two", {"c1"})},
          {"Card", {{"c1", json::object()}, {"c2", json::object()}, {"c3", json::object()}}}},
         {listOp("list_remove", "c3")},
         {{"entries", {{"Board", {{"b", {{"cards", {"c3"}}}}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seen = [&](const ServerState::Origin& origin) {
            return origin.client == "x" || c.secondSeen;
        };
        EXPECT_EQ(state.missingFrom(c.local, c.removed, json::object(), json::object(), seen),
                  c.expected);
    }
}

// A recovery sends values it held again under its new id, naming the writes they came from. A
// copy that saw those writes and replaced one takes the server's value for older than its own;
// its own values go up naming theirs.
TEST(ServerStateTest, JudgesAValueSentAgainByTheWriteItCameFrom) {
    ServerState state;
    state.apply(
        {{"version", 1},
         {"client", "x"},
         {"seq", 1},
         {"ops",
          {{{"op", "create"}, {"class", "Board"}, {"pk", "b"}, {"fields", {{"name", "x's"}}}}}}});
    state.apply({{"version", 2},
                 {"client", "recovering"},
                 {"seq", 1},
                 {"ops",
                  {{{"op", "set"},
                    {"class", "Board"},
                    {"pk", "b"},
                    {"fields", {{"name", "x's again"}, {"index", 3}}},
                    {"origins", {{"name", "x:1"}}}}}}});
    // Whatever the numbers this copy saw: only the writes it held and replaced count.
    const auto seenAll = [](const ServerState::Origin&) { return true; };
    const auto board = [](json name, json index) {
        return json{{"Board", {{"b", {{"name", std::move(name)}, {"index", std::move(index)}}}}}};
    };
    const json replacedX = {{"Board", {{"b", {{"name", {"x:1"}}}}}}};
    const json mine = {{"Board", {{"b", {{"name", "me:5"}, {"index", "me:6"}}}}}};
    // Sent with the writes it is newer than, which the server keeps it over when another
    // recovery sends one of them again meanwhile.
    const auto setName = [](json value, const char* origin) {
        return json::array({{{"op", "set"},
                             {"class", "Board"},
                             {"pk", "b"},
                             {"fields", {{"name", std::move(value)}}},
                             {"origins", {{"name", origin}}},
                             {"replaces", {{"name", "x:1"}}}}});
    };
    struct Case {
        const char* name;
        json local, origins, replaced, expected;
    };
    const Case cases[] = {
        {"a value newer than the write the server's came from goes up, naming its own",
         board("mine", 4), mine, replacedX, setName("mine", "me:5")},
        {"a value this copy holds from another write than one it replaced stands", board("mine", 4),
         mine, json::object(), json::array()},
        {"the server's value from the write this copy's came from",
         board("x's", 3),
         {{"Board", {{"b", {{"name", "x:1"}}}}}},
         json::object(),
         json::array()},
        {"the server's value again, written here after: it goes up as the newer",
         board("x's again", 3),
         {{"Board", {{"b", {{"name", "me:9"}}}}}},
         replacedX,
         setName("x's again", "me:9")},
        {"a record the server lacks goes up with the writes its values came from",
         {{"Board", {{"n", {{"name", "new"}, {"index", 1}}}}}},
         {{"Board", {{"n", {{"name", "me:7"}}}}}},
         json::object(),
         {{{"op", "create"},
           {"class", "Board"},
           {"pk", "n"},
           {"fields", {{"index", 1}, {"name", "new"}}},
           {"origins", {{"name", "me:7"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state.missingFrom(c.local, json::object(), c.origins, c.replaced, seenAll),
                  c.expected);
    }

    // A later write of the client that made the server's value is newer than it, though this
    // copy never held the server's (it came here with a value sent again over it).
    EXPECT_EQ(state.missingFrom(board("x's later", 3), json::object(),
                                {{"Board", {{"b", {{"name", "x:2"}}}}}}, json::object(), seenAll),
              json::array({{{"op", "set"},
                            {"class", "Board"},
                            {"pk", "b"},
                            {"fields", {{"name", "x's later"}}},
                            {"origins", {{"name", "x:2"}}}}}));
    // An earlier write of the client that made the server's value is older than it.
    ServerState later;
    later.apply(
        {{"version", 1},
         {"client", "x"},
         {"seq", 3},
         {"ops",
          {{{"op", "create"}, {"class", "Board"}, {"pk", "b"}, {"fields", {{"name", "x's"}}}}}}});
    EXPECT_EQ(later.missingFrom({{"Board", {{"b", {{"name", "x's older"}}}}}}, json::object(),
                                {{"Board", {{"b", {{"name", "x:2"}}}}}},
                                {{"Board", {{"b", {{"name", {"x:3"}}}}}}}, seenAll),
              json::array());
}

TEST(ServerStateTest, HoldsAChangesetInTheFormTheServerKeptOfIt) {
    ServerState state({"me"});
    const json kept = {{{"op", "delete"}, {"class", "Card"}, {"pk", "c1"}}};
    state.apply({{"version", 4}, {"client", "me"}, {"seq", 7}, {"ops", kept}});
    json sent = kept;
    sent.push_back({{"op", "set"}, {"class", "Card"}, {"pk", "c1"}, {"fields", {{"title", "t"}}}});
    EXPECT_TRUE(state.holds("me", 7, sent));
    EXPECT_FALSE(state.holds("me", 7, json::array({sent[1]})));
    EXPECT_FALSE(state.holds("me", 8, sent));
    EXPECT_FALSE(state.holds("other", 7, sent));
}

// A recovery's write names the version it was read against; the server keeps it without that, and
// narrowed to a set of the fields nobody wrote since when the record exists by then.
TEST(ServerStateTest, TakesARecoverysNarrowedWriteForItsStoredForm) {
    const json sent = {{{"op", "create"},
                        {"class", "Card"},
                        {"pk", "c1"},
                        {"fields", {{"title", "t"}, {"done", true}}},
                        {"as_of", 3}}};
    const auto set = [](json fields, const char* pk = "c1") {
        return json::array(
            {{{"op", "set"}, {"class", "Card"}, {"pk", pk}, {"fields", std::move(fields)}}});
    };
    struct Case {
        const char* name;
        json stored;
        bool storedForm;
    } cases[] = {
        {"as sent, without as_of",
         {{{"op", "create"},
           {"class", "Card"},
           {"pk", "c1"},
           {"fields", {{"title", "t"}, {"done", true}}}}},
         true},
        {"a set of some of its fields", set({{"done", true}}), true},
        {"a set of another value", set({{"done", false}}), false},
        {"a set of a field it did not send", set({{"memo", "m"}}), false},
        {"a set of another record", set({{"done", true}}, "c2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(syncclient::isStoredFormOf(c.stored, sent), c.storedForm);
    }
    // Without "as_of" the same: the server leaves out fields whose value there is newer.
    json plain = sent;
    plain[0].erase("as_of");
    EXPECT_TRUE(syncclient::isStoredFormOf(set({{"done", true}}), plain));
    EXPECT_FALSE(syncclient::isStoredFormOf(set({{"done", false}}), plain));
}

} // namespace
