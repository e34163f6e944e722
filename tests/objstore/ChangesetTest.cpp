// What local commits record for sync, and how changes from the server are applied.
#include "StoreDamage.h"
#include "TestRecords.h"
#include "TestSupport.h"

#include <store/Changeset.h>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

class ChangesetTest : public ::testing::Test {
protected:
    // "s1:a,b s2: | a=A b=B": shelves with their lists, then books with their titles.
    std::string describe() {
        // After seed this yields "s1:a,b s2: | a=A b=B": a shelf with an empty list still prints
        // its id, colon and space, and both parts are sorted by id so the text is stable.
        std::string out;
        for (const Shelf& s : realm.objects<Shelf>().sorted("id")) {
            out += s.id.toStdString() + ":";
            std::string items;
            for (const Book& b : s.books)
                items += (items.empty() ? "" : ",") + b.id.toStdString();
            out += items + " ";
        }
        out += "|";
        for (const Book& b : realm.objects<Book>().sorted("id"))
            out += " " + b.id.toStdString() + "=" + b.title.toStdString();
        return out;
    }

    // Adds s1 holding new books a and b, and an empty s2, in one write; the books enter the realm
    // through s1's list, and the first changeset below shows them created in that order.
    void seed() {
        Shelf shelf;
        shelf.id = "s1";
        EXPECT_TRUE(shelf.books.append(makeBook("a", "A")));
        EXPECT_TRUE(shelf.books.append(makeBook("b", "B")));
        Shelf other;
        other.id = "s2";
        EXPECT_TRUE(realm.write([&] {
            EXPECT_TRUE(realm.add(shelf));
            EXPECT_TRUE(realm.add(other));
        }));
    }

    // dir is declared before realm, so the scratch directory exists when realm opens its file in
    // it.
    corvtest::ScratchDir dir;
    store::Realm realm = *store::Realm::open(libraryConfig(dir.file("library.db")));
};

TEST_F(ChangesetTest, EachLocalCommitRecordsOneChangesetOfItsInstructions) {
    seed();
    Book a = realm.objects<Book>().filter("id = 'a'").first().value().value();
    a.title = "A2";
    a.due = QDateTime::fromMSecsSinceEpoch(5000);
    // Changeset 2 holds a single set with just the changed fields; due is recorded as milliseconds
    // since the epoch, here 5000.
    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(a, store::UpdatePolicy::modified)); }));
    EXPECT_TRUE(realm.write([] {})); // nothing changed: nothing recorded
    Shelf s1 = realm.objects<Shelf>().filter("id = 's1'").first().value().value();
    EXPECT_TRUE(realm.write([&] {
        // Removing the list deletes the books it holds, as the third changeset's deletes of a and
        // b show, before the shelf itself goes.
        EXPECT_TRUE(realm.remove(s1.books));
        EXPECT_TRUE(realm.remove(s1));
    }));

    const std::vector<store::Changeset> changesets = realm.localChangesetsAfter(0).value();
    ASSERT_EQ(changesets.size(), 3u);
    EXPECT_LT(changesets[0].seq, changesets[1].seq);
    EXPECT_EQ(changesets[0].ops, json::parse(R"([
        {"op":"create","class":"Shelf","pk":"s1","fields":{"id":"s1","label":"","rank":0}},
        {"op":"create","class":"Book","pk":"a","fields":{"id":"a","title":"A","pages":0,"read":false,"due":null}},
        {"op":"create","class":"Book","pk":"b","fields":{"id":"b","title":"B","pages":0,"read":false,"due":null}},
        {"op":"list_append","class":"Shelf","pk":"s1","prop":"books","target":"a"},
        {"op":"list_append","class":"Shelf","pk":"s1","prop":"books","target":"b"},
        {"op":"create","class":"Shelf","pk":"s2","fields":{"id":"s2","label":"","rank":0}}])"));
    EXPECT_EQ(changesets[1].ops, json::parse(R"([
        {"op":"set","class":"Book","pk":"a","fields":{"title":"A2","due":5000}}])"));
    EXPECT_EQ(changesets[2].ops, json::parse(R"([
        {"op":"delete","class":"Book","pk":"a"},{"op":"delete","class":"Book","pk":"b"},
        {"op":"delete","class":"Shelf","pk":"s1"}])"));

    // Discarding up to the second changeset's seq drops the first two and keeps the third.
    EXPECT_TRUE(realm.discardLocalChangesetsUpTo(changesets[1].seq));
    ASSERT_EQ(realm.localChangesetsAfter(0).value().size(), 1u);
    EXPECT_EQ(realm.localChangesetsAfter(0).value()[0].seq, changesets[2].seq);

    // Sequence numbers keep rising after everything was discarded.
    EXPECT_TRUE(realm.discardLocalChangesetsUpTo(changesets[2].seq));
    EXPECT_TRUE(realm.localChangesetsAfter(0).value().empty());
    Book c = makeBook("c", "C");
    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(c)); }));
    ASSERT_EQ(realm.localChangesetsAfter(0).value().size(), 1u);
    // The new changeset's seq is above every discarded one, so numbers are not reused.
    EXPECT_GT(realm.localChangesetsAfter(0).value()[0].seq, changesets[2].seq);
}

// What the file held and saw removed, here or received, is kept with the removal, and a list
// entry that comes back is no longer counted removed.
TEST_F(ChangesetTest, RemovalsAreKeptWithTheChangesThatMadeThem) {
    seed();
    Shelf s2 = realm.objects<Shelf>().filter("id = 's2'").first().value().value();
    // The local removal of s2 lands in records, as do the remote delete of a and the list_remove
    // of b in entries; the delete of a record never held leaves no trace.
    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(realm.remove(s2)); }));
    ASSERT_TRUE(realm.applyRemote(json::parse(R"([{"op":"delete","class":"Book","pk":"a"},
        {"op":"list_remove","class":"Shelf","pk":"s1","prop":"books","target":"b"},
        {"op":"delete","class":"Book","pk":"never-held"}])"),
                                  {}));
    EXPECT_EQ(*realm.removals(), json::parse(R"({"records": {"Book": ["a"], "Shelf": ["s2"]},
        "entries": {"Shelf": {"s1": {"books": ["b"]}}}})"));
    // Appending b back to s1 clears its entry, leaving entries an empty object.
    ASSERT_TRUE(realm.applyRemote(
        json::parse(
            R"([{"op":"list_append","class":"Shelf","pk":"s1","prop":"books","target":"b"}])"),
        {}));
    EXPECT_EQ((*realm.removals())["entries"], json::object());
}

// Each field keeps the write its value came from, and the writes it held and lost to newer ones.
TEST_F(ChangesetTest, FieldsKeepTheWritesTheirValuesCameFrom) {
    // Empty ops with client_id metadata set the local id, so origins read "me:<seq>"; seed is
    // local changeset 1, hence "me:1".
    ASSERT_TRUE(realm.applyRemote(json::array(), {{"client_id", "me"}}));
    seed(); // local changeset 1
    const auto title = [&](const char* book) {
        return (*realm.fieldOrigins())["Book"][book].value("title", json());
    };
    const auto replaced = [&](const char* book) {
        return (*realm.replacedOrigins())["Book"][book].value("title", json::array());
    };
    EXPECT_EQ(title("a"), "me:1");
    // A remote set takes the origin named in by, and the origin it displaced, me:1, moves to the
    // replaced list.
    ASSERT_TRUE(realm.applyRemote(json::parse(R"([{"op":"set","class":"Book","pk":"a",
        "fields":{"title":"R"},"by":"x:4"}])"),
                                  {}));
    EXPECT_EQ(title("a"), "x:4");
    EXPECT_EQ(replaced("a"), json::array({"me:1"}));
    // A value sent again names its own write, and is not taken for newer than the one it replaces.
    ASSERT_TRUE(realm.applyRemote(json::parse(R"([{"op":"set","class":"Book","pk":"a",
        "fields":{"title":"S"},"by":"y:2","origins":{"title":"z:7"}},
        {"op":"superseded","class":"Book","pk":"b","origins":{"title":"w:3"}}])"),
                                  {}));
    EXPECT_EQ(title("a"), "z:7");
    EXPECT_EQ(replaced("a"), json::array({"me:1"}));
    EXPECT_EQ(replaced("b"), json::array({"w:3"}));
    // Only the newest few are kept, however often the field changes.
    for (int seq = 10; seq < 60; ++seq)
        ASSERT_TRUE(realm.applyRemote(json::array({{{"op", "set"},
                                                    {"class", "Book"},
                                                    {"pk", "a"},
                                                    {"fields", {{"title", std::to_string(seq)}}},
                                                    {"by", "x:" + std::to_string(seq)}}}),
                                      {}));
    const json kept = replaced("a");
    EXPECT_EQ(kept.size(), 32u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), json("x:58")), kept.end());
    EXPECT_EQ(std::find(kept.begin(), kept.end(), json("x:10")), kept.end());
    // One that names the write held here among those it replaces is newer than each it names.
    ASSERT_TRUE(realm.applyRemote(json::parse(R"([{"op":"set","class":"Book","pk":"a",
        "fields":{"title":"T"},"by":"v:1","origins":{"title":"u:5"},
        "replaces":{"title":"q:100 x:59"}}])"),
                                  {}));
    EXPECT_EQ(title("a"), "u:5");
    const json replacedNow = replaced("a");
    for (const char* older : {"x:59", "q:100"})
        EXPECT_TRUE(std::find(replacedNow.begin(), replacedNow.end(), json(older)) !=
                    replacedNow.end())
            << older;
    // Deleting b removes its entries from both origin maps.
    ASSERT_TRUE(realm.applyRemote(json::parse(R"([{"op":"delete","class":"Book","pk":"b"}])"), {}));
    EXPECT_FALSE(realm.fieldOrigins()->value("Book", json::object()).contains("b"));
    EXPECT_FALSE(realm.replacedOrigins()->value("Book", json::object()).contains("b"));
}

// Starting anew under a new id, the changes that stay keep the id and seq they were made under,
// except those whose numbers another change holds too: they, and the values they wrote, become
// the new id's.
TEST_F(ChangesetTest, AChangeWhoseNumberWasGivenTwiceTakesTheNewIdWhenHistoryStartsAnew) {
    ASSERT_TRUE(realm.applyRemote(json::array(), {{"client_id", "me"}}));
    seed();                             // 1
    for (const char* id : {"a", "b"}) { // 2, 3
        Book book = realm.objects<Book>()
                        .filter(QStringLiteral("id = %@"), QString(id))
                        .first()
                        .value()
                        .value();
        book.title = QStringLiteral("new title");
        ASSERT_TRUE(
            realm.write([&] { EXPECT_TRUE(realm.add(book, store::UpdatePolicy::modified)); }));
    }
    // After the restart changesets 2 and 3 stay pending; 2 keeps its origin me:2, while 3, named
    // in the last argument, loses its stored origin and b's title now names the new id; b's id,
    // written in changeset 1, keeps me:1.
    ASSERT_TRUE(realm.restartHistory(1, {}, {{"client_id", "new"}}, {3}));

    const auto pending = realm.localChangesetsAfter(0);
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->size(), 2u);
    EXPECT_EQ(pending->at(0).origin, std::pair(std::string("me"), qint64(2)));
    EXPECT_EQ(pending->at(1).origin, std::nullopt);
    const json origins = *realm.fieldOrigins();
    EXPECT_EQ(origins["Book"]["a"]["title"], "me:2");
    EXPECT_EQ(origins["Book"]["b"]["title"], "new:2");
    EXPECT_EQ(origins["Book"]["b"]["id"], "me:1");
}

// A file written before changes and fields kept their origins opens, and keeps them from then on.
TEST(ChangesetFileTest, AFileFromBeforeOriginsWereKeptOpens) {
    corvtest::ScratchDir dir;
    const QString path = dir.file("old.db");
    // Each open reads the file anew, as a later run of the program does.
    store::Configuration config = libraryConfig(path);
    config.ownConnection = true;
    {
        // The first open writes changeset 1 under client id me, then closes at the end of the
        // block.
        store::Realm realm = *store::Realm::open(config);
        ASSERT_TRUE(realm.applyRemote(json::array(), {{"client_id", "me"}}));
        Book a = makeBook("a", "A");
        ASSERT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(a)); }));
    }
    // Dropping the origin column and both origin tables leaves the file without any stored
    // origins.
    for (const char* sql : {"ALTER TABLE _history DROP COLUMN origin", "DROP TABLE _field_origins",
                            "DROP TABLE _field_replaced"})
        ASSERT_TRUE(corvtest::execSql(path, sql)) << sql;
    store::Realm realm = *store::Realm::open(config);
    const auto pending = realm.localChangesetsAfter(0);
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->size(), 1u);
    // The old changeset reopens without an origin and no field origins, yet the stored client id
    // and seq counter survive: the next write is recorded as me:2.
    EXPECT_FALSE(pending->front().origin);
    EXPECT_EQ(*realm.fieldOrigins(), json::object());
    Book b = makeBook("b", "B");
    ASSERT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(b)); }));
    EXPECT_EQ((*realm.fieldOrigins())["Book"]["b"]["title"], "me:2");
}

TEST_F(ChangesetTest, LocalCommitObserversHearOfLocalChangesetsOnly) {
    int heard = 0;
    store::NotificationToken token = realm.observeLocalCommits([&] { ++heard; });
    seed();
    EXPECT_EQ(heard, 0); // queued, not inside the write
    // The seed commit is heard once, after the write has returned.
    ASSERT_TRUE(corvtest::waitUntil([&] { return heard == 1; }));
    // Remote changes and an empty write must not notify: after 100 ms the count is still 1.
    EXPECT_TRUE(realm.applyRemote(json::parse(R"([{"op":"delete","class":"Book","pk":"a"}])"), {}));
    EXPECT_TRUE(realm.write([] {}));
    corvtest::spin(100);
    EXPECT_EQ(heard, 1);
}

TEST_F(ChangesetTest, RemoteInstructionsFollowTheApplyRules) {
    // Each case: the ops sent, whether applyRemote reports success, and describe() afterwards;
    // failed cases expect the seed state unchanged, since a failing instruction rolls back the
    // ones before it too.
    struct Case {
        const char* name;
        const char* ops;
        bool applied;
        const char* state;
    };
    const Case cases[] = {
        {"create of a new record",
         R"([{"op":"create","class":"Book","pk":"c","fields":{"title":"C"}}])", true,
         "s1:a,b s2: | a=A b=B c=C"},
        {"create of an existing record sets its fields",
         R"([{"op":"create","class":"Book","pk":"a","fields":{"title":"A!"}}])", true,
         "s1:a,b s2: | a=A! b=B"},
        {"set of a missing record is ignored",
         R"([{"op":"set","class":"Book","pk":"zz","fields":{"title":"Z"}}])", true,
         "s1:a,b s2: | a=A b=B"},
        {"delete of a missing record is ignored", R"([{"op":"delete","class":"Book","pk":"zz"}])",
         true, "s1:a,b s2: | a=A b=B"},
        {"a deleted record leaves its list", R"([{"op":"delete","class":"Book","pk":"a"}])", true,
         "s1:b s2: | b=B"},
        {"list_append of an item already there moves it to the end",
         R"([{"op":"list_append","class":"Shelf","pk":"s1","prop":"books","target":"a"}])", true,
         "s1:b,a s2: | a=A b=B"},
        {"list_append with a missing owner or target is ignored",
         R"([{"op":"list_append","class":"Shelf","pk":"s9","prop":"books","target":"a"},
             {"op":"list_append","class":"Shelf","pk":"s2","prop":"books","target":"zz"}])",
         true, "s1:a,b s2: | a=A b=B"},
        {"list_remove",
         R"([{"op":"list_remove","class":"Shelf","pk":"s1","prop":"books","target":"a"}])", true,
         "s1:b s2: | a=A b=B"},
        {"an unknown class rolls everything back",
         R"([{"op":"create","class":"Book","pk":"c","fields":{}},{"op":"create","class":"Lamp","pk":"x","fields":{}}])",
         false, "s1:a,b s2: | a=A b=B"},
        {"an unknown field rolls back",
         R"([{"op":"set","class":"Book","pk":"a","fields":{"colour":"red"}}])", false,
         "s1:a,b s2: | a=A b=B"},
        {"a value of the wrong type rolls back",
         R"([{"op":"set","class":"Book","pk":"a","fields":{"pages":"many"}}])", false,
         "s1:a,b s2: | a=A b=B"},
        {"an instruction without a key rolls back", R"([{"op":"delete","class":"Book"}])", false,
         "s1:a,b s2: | a=A b=B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::ScratchDir caseDir;
        // A fresh file per case keeps each case starting from the same seeded state.
        realm = *store::Realm::open(libraryConfig(caseDir.file("library.db")));
        seed();
        // Seq of the seed changeset; any local changeset after it would mean remote ops were
        // queued for upload.
        const qint64 lastLocal = realm.localChangesetsAfter(0).value().back().seq;
        EXPECT_EQ(realm.applyRemote(json::parse(c.ops), {{"download", "7"}}), c.applied)
            << realm.lastError().toStdString();
        EXPECT_EQ(describe(), c.state);
        EXPECT_EQ(realm.localChangesetsAfter(lastLocal).value().size(), 0u); // nothing to upload
        // The download marker passed with the ops is stored only when they apply; a rollback
        // discards it with them.
        EXPECT_EQ(realm.syncMeta("download").value(),
                  c.applied ? std::optional<std::string>("7") : std::nullopt);
    }
}

} // namespace
