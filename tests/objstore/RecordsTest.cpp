// Records, lists, backlinks and write transactions.
#include "TestRecords.h"
#include "TestSupport.h"

#include <store/Changeset.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

class RecordsTest : public ::testing::Test {
protected:
    corvtest::ScratchDir dir;
    store::Realm realm = *store::Realm::open(libraryConfig(dir.file("library.db")));

    // Keeps the result's order, so comparing title vectors also checks ordering.
    std::vector<QString> titles(const store::Results<Book>& books) {
        std::vector<QString> out;
        for (const Book& b : books)
            out.push_back(b.title);
        return out;
    }
};

TEST_F(RecordsTest, AddedRecordReadsBackWithItsFieldsAndBecomesManaged) {
    Book book = makeBook("b1", "Dune", 412, true);
    book.due = QDateTime::fromMSecsSinceEpoch(1700000000123);
    EXPECT_FALSE(book.isManaged());
    // add makes the caller's own object managed.
    ASSERT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(book)); }));
    EXPECT_TRUE(book.isManaged());

    std::optional<Book> read = realm.objects<Book>().first().value();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, "b1");
    EXPECT_EQ(read->title, "Dune");
    EXPECT_EQ(read->pages, 412);
    EXPECT_TRUE(read->read);
    ASSERT_TRUE(read->due);
    EXPECT_EQ(read->due->toMSecsSinceEpoch(), 1700000000123);
}

TEST_F(RecordsTest, ErrorPolicyRefusesAnExistingKeyAndModifiedWritesOnlyTheChangedFields) {
    Book book = makeBook("b1", "Dune", 412);
    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(book)); }));

    Book again = makeBook("b1", "Other", 1);
    // The same key under UpdatePolicy::error is refused, which makes the whole write fail and
    // leaves the first title.
    EXPECT_FALSE(realm.write([&] { EXPECT_FALSE(realm.add(again, store::UpdatePolicy::error)); }));
    EXPECT_NE(realm.lastError().indexOf("exists already"), -1) << realm.lastError().toStdString();
    EXPECT_EQ(realm.objects<Book>().first().value()->title, "Dune");

    Book fetched = realm.objects<Book>().first().value().value();
    fetched.title = "Dune Messiah";
    EXPECT_TRUE(
        realm.write([&] { EXPECT_TRUE(realm.add(fetched, store::UpdatePolicy::modified)); }));
    // With UpdatePolicy::modified only the changed field is written: one record remains, pages
    // stays 412, and the newest changeset holds just the title.
    EXPECT_EQ(realm.objects<Book>().count(), 1u);
    EXPECT_EQ(realm.objects<Book>().first().value()->title, "Dune Messiah");
    EXPECT_EQ(realm.objects<Book>().first().value()->pages, 412);
    const nlohmann::json last = realm.localChangesetsAfter(0).value().back().ops;
    EXPECT_EQ(last,
              nlohmann::json::parse(
                  R"([{"op":"set","class":"Book","pk":"b1","fields":{"title":"Dune Messiah"}}])"));
}

TEST_F(RecordsTest, ChangesOutsideAWriteAndNestedWritesAreRefused) {
    Book book = makeBook("b1", "Dune");
    // Outside a write, add is refused and the object stays unmanaged.
    EXPECT_FALSE(realm.add(book));
    EXPECT_FALSE(book.isManaged());

    auto second = store::Realm::open(libraryConfig(dir.file("library.db")));
    store::Configuration own = libraryConfig(dir.file("library.db"));
    own.ownConnection = true;
    auto separate = store::Realm::open(own);
    ASSERT_TRUE(second && separate);
    bool innerSame = true, innerSecond = true, innerSeparate = true;
    // While this write is open, a nested write fails on the same handle, on a second handle with
    // the same configuration, and on one with its own connection; the outer write still commits.
    EXPECT_TRUE(realm.write([&] {
        EXPECT_TRUE(realm.isInWriteTransaction());
        innerSame = realm.write([] {});
        innerSecond = second->write([] {});
        innerSeparate = separate->write([] {});
    }));
    EXPECT_FALSE(innerSame);
    EXPECT_FALSE(innerSecond);
    EXPECT_FALSE(innerSeparate);
    EXPECT_FALSE(realm.isInWriteTransaction());
    // Once the outer write has committed, the separate handle can write, so its refusal depended
    // on the open write.
    EXPECT_TRUE(separate->write([] {}));
}

TEST_F(RecordsTest, AWriteWhoseBodyFailedCommitsNothing) {
    Shelf shelf;
    shelf.id = "s1";
    ASSERT_TRUE(shelf.books.append(makeBook("a", "A")));
    ASSERT_TRUE(realm.write([&] { return realm.add(shelf); }));
    // Number of recorded changesets before the cases, so each case can check that it recorded
    // none.
    const auto seqBefore = realm.localChangesetsAfter(0).value().size();

    struct Case {
        const char* name;
        std::function<bool()> body; // runs inside the write
    };
    const Case cases[] = {
        {"the body reports failure",
         [&] {
             Book b = makeBook("b", "B");
             return realm.add(b) && false;
         }},
        {"a step failed and the body went on",
         [&] {
             Book b = makeBook("b", "B");
             Book dup = makeBook("a", "A again");
             static_cast<void>(realm.add(b));
             // Returning true does not rescue the write; the refused step alone makes it fail.
             static_cast<void>(realm.add(dup)); // refused: the key exists
             return true;
         }},
        {"the body threw",
         [&]() -> bool {
             Book b = makeBook("b", "B");
             static_cast<void>(realm.add(b));
             throw std::runtime_error("interrupted");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool threw = false;
        try {
            // When the body throws, the exception passes out of write and is caught here, so
            // EXPECT_FALSE never gets a return value.
            EXPECT_FALSE(realm.write(c.body));
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, std::string(c.name) == "the body threw");
        // In every case the transaction is closed, b is absent and no changeset was added.
        EXPECT_FALSE(realm.isInWriteTransaction());
        EXPECT_EQ(titles(realm.objects<Book>()), (std::vector<QString>{"A"}));
        EXPECT_EQ(realm.localChangesetsAfter(0).value().size(), seqBefore);
    }
    // The list's owner stays with its list when deleting the list's records fails half-way.
    Shelf stored = realm.objects<Shelf>().first().value().value();
    EXPECT_FALSE(realm.write([&] {
        static_cast<void>(realm.remove(stored.books));
        // Because the second removal fails, the whole write rolls back, so the shelf and book A
        // both remain.
        return realm.remove(stored) && realm.remove(stored); // the second one fails
    }));
    EXPECT_EQ(realm.objects<Shelf>().count(), 1u);
    EXPECT_EQ(titles(stored.books.results()), (std::vector<QString>{"A"}));
}

TEST_F(RecordsTest, AChangeLargerThanTheLimitIsRefusedAndOneAtTheLimitIsCommitted) {
    store::Configuration limited = libraryConfig(dir.file("limited.db"));
    limited.maxChangesetBytes = 4096;
    store::Realm small = *store::Realm::open(limited);
    // The size of the recorded change grows by one byte per ASCII character of the title.
    Book probe = makeBook("p", "");
    ASSERT_TRUE(small.write([&] { return small.add(probe); }));
    // base is the serialized size of the changeset for adding a book with an empty title.
    const std::size_t base = small.localChangesetsAfter(0).value().back().ops.dump().size();
    ASSERT_LT(base, limited.maxChangesetBytes);

    struct Case {
        const char* id;
        std::size_t bytes;
        bool committed;
    };
    for (const Case& c : {Case{"q", limited.maxChangesetBytes, true},
                          Case{"r", limited.maxChangesetBytes + 1, false}}) {
        SCOPED_TRACE(c.bytes);
        // A title of bytes minus base ASCII characters makes the changeset exactly bytes long:
        // 4096 for q, which commits, and 4097 for r, which is refused. base is below the limit, so
        // the length is at least 1.
        Book book = makeBook(c.id, QString(int(c.bytes - base), QLatin1Char('x')));
        const store::Result<void> written = small.write([&] { return small.add(book); });
        EXPECT_EQ(bool(written), c.committed);
        EXPECT_EQ(small.objects<Book>().filter("id = %@", c.id).count(), c.committed ? 1u : 0u);
        if (c.committed)
            EXPECT_EQ(small.localChangesetsAfter(0).value().back().ops.dump().size(), c.bytes);
        else
            EXPECT_NE(written.error().indexOf("too large"), -1) << written.error().toStdString();
    }
}

TEST_F(RecordsTest, ListKeepsOrderMovesARepeatedAppendToTheEndAndBacklinksFollow) {
    Shelf shelf;
    shelf.id = "s1";
    EXPECT_TRUE(shelf.books.append(makeBook("a", "A")));
    EXPECT_TRUE(shelf.books.append(makeBook("b", "B")));
    // Adding the shelf also adds its two unmanaged books.
    EXPECT_TRUE(realm.write([&] { ASSERT_TRUE(realm.add(shelf)); }));
    ASSERT_TRUE(shelf.books.isManaged());
    EXPECT_EQ(realm.objects<Book>().count(), 2u);

    EXPECT_TRUE(realm.write([&] {
        // An unmanaged book appended inside a write is added to the realm as part of the append.
        EXPECT_TRUE(shelf.books.append(makeBook("c", "C"))); // unmanaged: added on the way
        // a is already in the list, so appending it moves it to the end, giving B, C, A.
        EXPECT_TRUE(shelf.books.append(
            realm.objects<Book>().filter("id = %@", "a").first().value().value()));
    }));
    EXPECT_EQ(titles(shelf.books.results()), (std::vector<QString>{"B", "C", "A"}));

    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(shelf.books.remove(0)); }));
    EXPECT_EQ(titles(shelf.books.results()), (std::vector<QString>{"C", "A"}));
    EXPECT_EQ(realm.objects<Book>().count(), 3u); // removing from a list keeps the record

    Book c = realm.objects<Book>().filter("id = %@", "c").first().value().value();
    // shelves lists the shelves whose lists hold the book. c is in s1, b is in none after its
    // removal, and an unmanaged book is in none.
    ASSERT_EQ(c.shelves.count(), 1u);
    EXPECT_EQ(c.shelves.first().value()->id, "s1");
    Book b = realm.objects<Book>().filter("id = %@", "b").first().value().value();
    EXPECT_TRUE(b.shelves.isEmpty());
    EXPECT_TRUE(makeBook("x", "X").shelves.isEmpty());

    // Deleting c invalidates the held object and drops it from the list, leaving A.
    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(realm.remove(c)); }));
    EXPECT_TRUE(c.isInvalidated());
    EXPECT_EQ(titles(shelf.books.results()), (std::vector<QString>{"A"}));
}

TEST_F(RecordsTest, UpsertKeepsTheRecordsOwnListAndRemoveOfAListDeletesItsRecords) {
    Shelf shelf;
    shelf.id = "s1";
    EXPECT_TRUE(shelf.books.append(makeBook("a", "A")));
    Shelf other;
    other.id = "s2";
    EXPECT_TRUE(other.books.append(makeBook("z", "Z")));
    EXPECT_TRUE(realm.write([&] {
        EXPECT_TRUE(realm.add(shelf));
        EXPECT_TRUE(realm.add(other));
    }));

    Shelf fetched = realm.objects<Shelf>().filter("id = %@", "s1").first().value().value();
    fetched.label = "Novels";
    EXPECT_TRUE(
        realm.write([&] { EXPECT_TRUE(realm.add(fetched, store::UpdatePolicy::modified)); }));
    // Upserting the shelf with a new label keeps its list.
    EXPECT_EQ(fetched.books.count(), 1u);

    EXPECT_TRUE(realm.write([&] {
        // Removing the list deletes its records from the realm, so only Z, on shelf s2, survives.
        EXPECT_TRUE(realm.remove(fetched.books));
        EXPECT_TRUE(realm.remove(fetched));
    }));
    EXPECT_EQ(realm.objects<Shelf>().count(), 1u);
    EXPECT_EQ(titles(realm.objects<Book>()), (std::vector<QString>{"Z"}));
}

TEST_F(RecordsTest, HandlesOnOneFileSeeEachOthersCommits) {
    auto second = store::Realm::open(libraryConfig(dir.file("library.db")));
    ASSERT_TRUE(second);
    store::Results<Book> live = second->objects<Book>();
    EXPECT_EQ(live.count(), 0u);
    Book book = makeBook("b1", "Dune");
    EXPECT_TRUE(realm.write([&] { EXPECT_TRUE(realm.add(book)); }));
    // The commit through realm shows in the second handle's existing result without reopening.
    EXPECT_EQ(live.count(), 1u);
    EXPECT_EQ(live[0].title, "Dune");
    EXPECT_EQ(live.at(5).id, ""); // out of range: an empty record, no crash
}

// Long results are read a chunk of records at a time; positions across chunk borders, a range
// at the end and a list before and after it is added must all come out in order.
TEST_F(RecordsTest, IterationAndRangeReadsKeepOrderAcrossChunks) {
    // Each book's pages equal its index, and every third book is read.
    const int count = 1200; // more than two chunks
    Shelf shelf;
    shelf.id = "s1";
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(shelf.books.append(
            makeBook(QString::number(i), QStringLiteral("T%1").arg(i), i, i % 3 == 0)));
    std::vector<qint64> unmanaged;
    for (const Book& book : shelf.books)
        unmanaged.push_back(book.pages);
    ASSERT_EQ(unmanaged.size(), std::size_t(count));
    EXPECT_EQ(unmanaged[1100], 1100);
    EXPECT_TRUE(realm.write([&] { ASSERT_TRUE(realm.add(shelf)); }));

    // After add, the same list yields managed records in the order seen before adding.
    std::vector<qint64> inList;
    for (const Book& book : shelf.books) {
        EXPECT_TRUE(book.isManaged());
        inList.push_back(book.pages);
    }
    EXPECT_EQ(inList, unmanaged);

    // Descending and filtered: the rows' order differs from the table's.
    const store::Results<Book> unread =
        realm.objects<Book>().filter("read = NO").sorted("pages", false);
    std::vector<qint64> pages;
    for (const Book& book : unread)
        pages.push_back(book.pages);
    ASSERT_EQ(pages.size(), unread.size());
    // Iteration and positional at() must agree at every position, including chunk borders.
    for (std::size_t k = 0; k < pages.size(); ++k)
        EXPECT_EQ(pages[k], unread.at(k).pages) << "position " << k;
    EXPECT_TRUE(std::is_sorted(pages.rbegin(), pages.rend()));

    // records(start, n) stops at the end: 10 requested from size - 2 gives 2, and from size gives
    // none.
    const std::vector<Book> tail = unread.records(unread.size() - 2, 10);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[1].pages, unread.at(unread.size() - 1).pages);
    EXPECT_TRUE(unread.records(unread.size(), 10).empty());
    // On the list, starting at the last index returns the last book, with 1199 pages.
    EXPECT_EQ(shelf.books.records(count - 1, 5).at(0).pages, count - 1);
}

} // namespace
