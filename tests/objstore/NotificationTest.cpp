// Live results: what observers are told, when, and through which connections.
#include "TestRecords.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Change = store::CollectionChange;

// Everything an observer received, in order.
struct Recorder {
    // Every delivered change in arrival order; index 0 is the first delivery, which is either the
    // initial report or an error.
    std::vector<Change> changes;
    std::function<void(const Change&)> handler() {
        // The callback captures this, so the recorder must outlive any token that can still call
        // it; each test creates its token after the recorder, so the token is destroyed first.
        return [this](const Change& c) { changes.push_back(c); };
    }
    // Returns false if corvtest::waitUntil gives up before n changes arrive, so callers wrap it in
    // ASSERT_TRUE before indexing into changes.
    bool waitFor(std::size_t n) {
        return corvtest::waitUntil([&] { return changes.size() >= n; });
    }
};

// Shelf s1 holds books b1 to b5 with pages 10 to 50, so sorting by pages puts bN at index N-1; s2
// is an empty shelf of rank 2. Both are added in one write.
Shelf seededShelf(store::Realm& realm) {
    Shelf shelf;
    shelf.id = "s1";
    shelf.rank = 1;
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(shelf.books.append(
            makeBook(QStringLiteral("b%1").arg(i), QStringLiteral("Book %1").arg(i), i * 10)));
    Shelf empty;
    empty.id = "s2";
    empty.rank = 2;
    EXPECT_TRUE(realm.write([&] {
        EXPECT_TRUE(realm.add(shelf));
        EXPECT_TRUE(realm.add(empty));
    }));
    return shelf;
}

Book bookWithId(const store::Realm& realm, const char* id) {
    // Unwraps both the result and the optional from first(), so the id must exist.
    return realm.objects<Book>().filter("id = %@", QString::fromLatin1(id)).first().value().value();
}

// Re-adds a changed copy with UpdatePolicy::modified, which only works inside a write, as every
// caller does.
void update(store::Realm& realm, const char* id, const std::function<void(Book&)>& change) {
    Book book = bookWithId(realm, id);
    change(book);
    EXPECT_TRUE(realm.add(book, store::UpdatePolicy::modified));
}

// query builds the observed result from the realm and the seeded shelf; change runs inside one
// write; the three vectors are the indices the update must report.
struct DiffCase {
    const char* name;
    std::function<store::detail::ResultsBase(store::Realm&, const Shelf&)> query;
    std::function<void(store::Realm&, Shelf&)> change;
    std::vector<int> deletions, insertions, modifications;
};

TEST(NotificationTest, ReportsEachCommitAsDeletionsInsertionsAndModifications) {
    auto allBooks = [](store::Realm& r, const Shelf&) { return r.objects<Book>().sorted("pages"); };
    // In the filtered list case b2 is at index 1, and marking it read reports a deletion there,
    // not a modification. In the last case s1 sorts to index 0, and a change to b1 in its list
    // reports s1 as modified.
    const DiffCase cases[] = {
        {"insert at end",
         allBooks,
         [](store::Realm& r, Shelf&) {
             // 60 pages sorts after b5's 50, so the new book is inserted at index 5.
             Book b = makeBook("b6", "Book 6", 60);
             EXPECT_TRUE(r.add(b));
         },
         {},
         {5},
         {}},
        {"delete in the middle",
         allBooks,
         [](store::Realm& r, Shelf&) { EXPECT_TRUE(r.remove(bookWithId(r, "b3"))); },
         {2},
         {},
         {}},
        {"two deletions in one commit",
         allBooks,
         [](store::Realm& r, Shelf&) {
             // Both indices are positions before the commit, b2 at 1 and b4 at 3, not shifted by
             // the first removal.
             EXPECT_TRUE(r.remove(bookWithId(r, "b2")));
             EXPECT_TRUE(r.remove(bookWithId(r, "b4")));
         },
         {1, 3},
         {},
         {}},
        {"reorder by index change",
         allBooks,
         [](store::Realm& r, Shelf&) {
             // After the swap the order is b1, b3, b2, b4, b5. b3 is reported deleted at its old
             // index 2 and inserted at its new index 1, and b2, now at 2, is reported modified.
             update(r, "b2", [](Book& b) { b.pages = 30; });
             update(r, "b3", [](Book& b) { b.pages = 20; });
         },
         {2},
         {1},
         {2}},
        {"a field change",
         allBooks,
         [](store::Realm& r, Shelf&) { update(r, "b4", [](Book& b) { b.title = "Renamed"; }); },
         {},
         {},
         {3}},
        {"a record leaving a filtered list result",
         [](store::Realm&, const Shelf& s) { return s.books.filter("read = NO").sorted("pages"); },
         [](store::Realm& r, Shelf&) { update(r, "b2", [](Book& b) { b.read = true; }); },
         {1},
         {},
         {}},
        {"an append to the observed list",
         [](store::Realm&, const Shelf& s) { return s.books.results(); },
         [](store::Realm&, Shelf& s) { EXPECT_TRUE(s.books.append(makeBook("b6", "Book 6", 1))); },
         {},
         {5},
         {}},
        {"a listed record's change marks its owner modified",
         [](store::Realm& r, const Shelf&) { return r.objects<Shelf>().sorted("rank"); },
         [](store::Realm& r, Shelf&) { update(r, "b1", [](Book& b) { b.title = "Renamed"; }); },
         {},
         {},
         {0}},
    };
    // Each case opens its own scratch file and realm, so no case sees another case's writes.
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::ScratchDir dir;
        store::Realm realm = *store::Realm::open(libraryConfig(dir.file("library.db")));
        Shelf shelf = seededShelf(realm);
        Recorder recorder;
        store::NotificationToken token = c.query(realm, shelf).observe(recorder.handler());
        // Delivery is queued, so observe returns before the initial result is reported.
        EXPECT_TRUE(recorder.changes.empty()); // never synchronously
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_EQ(recorder.changes[0].type, Change::Type::initial);

        ASSERT_TRUE(realm.write([&] { c.change(realm, shelf); }))
            << realm.lastError().toStdString();
        // The commit is not reported inside write or on its return. It arrives only later, while
        // waitFor runs.
        EXPECT_EQ(recorder.changes.size(), 1u); // not inside the write either
        ASSERT_TRUE(recorder.waitFor(2));
        const Change& update = recorder.changes[1];
        EXPECT_EQ(update.type, Change::Type::update);
        EXPECT_EQ(update.deletions, c.deletions);
        EXPECT_EQ(update.insertions, c.insertions);
        EXPECT_EQ(update.modifications, c.modifications);
        // A further 80 ms wait checks that one commit yields exactly one update.
        corvtest::spin(80);
        EXPECT_EQ(recorder.changes.size(), 2u);
    }
}

// Members initialize in declaration order, so the directory exists before the realm opens its
// file, and the realm exists before seededShelf writes to it.
class ObserverTest : public ::testing::Test {
protected:
    corvtest::ScratchDir dir;
    store::Realm realm = *store::Realm::open(libraryConfig(dir.file("library.db")));
    Shelf shelf = seededShelf(realm);
    Recorder recorder;
};

TEST_F(ObserverTest, AnUnrelatedCommitIsNotReportedAndADestroyedTokenHearsNothingMore) {
    // The token is held through a unique_ptr so it can be destroyed partway through the test.
    auto token = std::make_unique<store::NotificationToken>(
        realm.objects<Book>().filter("read = YES").observe(recorder.handler()));
    ASSERT_TRUE(recorder.waitFor(1));
    // b1 is outside the read = YES result, so renaming it must produce nothing beyond the initial
    // report.
    EXPECT_TRUE(
        realm.write([&] { update(realm, "b1", [](Book& b) { b.title = "Unread still"; }); }));
    corvtest::spin(100);
    EXPECT_EQ(recorder.changes.size(), 1u);

    // Marking b1 read would add it to the result. The token is reset before spin lets the queued
    // notification run, so nothing more arrives.
    EXPECT_TRUE(realm.write([&] { update(realm, "b1", [](Book& b) { b.read = true; }); }));
    token.reset(); // before the queued notification runs
    corvtest::spin(100);
    EXPECT_EQ(recorder.changes.size(), 1u);
}

TEST_F(ObserverTest, ACommitThroughAnotherConnectionOfTheProcessNotifies) {
    store::NotificationToken token =
        realm.objects<Book>().sorted("pages").observe(recorder.handler());
    ASSERT_TRUE(recorder.waitFor(1));
    store::Configuration own = libraryConfig(dir.file("library.db"));
    // This handle gets its own connection to the same file, so the commit below comes from a
    // different connection than the observer's.
    own.ownConnection = true;
    store::Result<store::Realm> syncSide = store::Realm::open(own);
    ASSERT_TRUE(syncSide);
    EXPECT_TRUE(syncSide->write(
        [&] { update(*syncSide, "b5", [](Book& b) { b.title = "From elsewhere"; }); }));
    ASSERT_TRUE(recorder.waitFor(2));
    // b5 has the most pages, so its modification is reported at index 4.
    EXPECT_EQ(recorder.changes[1].modifications, std::vector<int>{4});
    EXPECT_EQ(realm.objects<Book>().sorted("pages")[4].title, "From elsewhere");
}

TEST_F(ObserverTest, ACommitByAnotherProcessNotifies) {
    store::NotificationToken token =
        realm.objects<Book>().sorted("pages").observe(recorder.handler());
    ASSERT_TRUE(recorder.waitFor(1));
    QProcess writer;
    // OBJSTORE_REMOTE_WRITER names a helper program that takes the database path and a JSON list
    // of operations. This list creates book b0 with 1 page.
    writer.start(
        QStringLiteral(OBJSTORE_REMOTE_WRITER),
        {dir.file("library.db"),
         QStringLiteral(
             R"([{"op":"create","class":"Book","pk":"b0","fields":{"title":"First","pages":1}}])")});
    // The test waits up to 10 seconds, and a nonzero exit prints the helper's standard error.
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    ASSERT_TRUE(recorder.waitFor(2));
    // One page sorts before b1's 10, so b0 is inserted at index 0 and nothing is deleted.
    EXPECT_EQ(recorder.changes[1].insertions, std::vector<int>{0});
    EXPECT_TRUE(recorder.changes[1].deletions.empty());
}

TEST_F(ObserverTest, AnInvalidQueryReportsAnError) {
    store::NotificationToken token =
        realm.objects<Book>().filter("colour = 1").observe(recorder.handler());
    ASSERT_TRUE(recorder.waitFor(1));
    // An unknown field produces an error change in place of the initial one, and the message names
    // the field.
    EXPECT_EQ(recorder.changes[0].type, Change::Type::error);
    EXPECT_NE(recorder.changes[0].error.indexOf("colour"), -1);
}

} // namespace
