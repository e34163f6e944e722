// Files that are not databases of this store are moved aside, never overwritten.
#include "TestRecords.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void makeForeignDatabase(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE accounts (name TEXT); INSERT INTO accounts VALUES ('x');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TEST(StoreFileTest, AFileThatIsNotOursIsMovedAsideAndTheOpenGivesNothing) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"random bytes",
         [](const QString& path) {
             QByteArray bytes(8192, '\0');
             for (char& b : bytes)
                 b = char(QRandomGenerator::global()->bounded(256));
             writeFile(path, bytes);
         }},
        {"a database with a foreign table", makeForeignDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::ScratchDir dir;
        const QString path = dir.file("library.db");
        c.make(path);
        const QByteArray before = contents(path);

        EXPECT_FALSE(store::Realm::open(libraryConfig(path)));

        const QStringList moved = QDir(dir.path()).entryList({"library.db.corrupt-*"}, QDir::Files);
        ASSERT_EQ(moved.size(), 1) << moved.join(' ').toStdString();
        EXPECT_EQ(contents(dir.file(moved[0])), before);
        EXPECT_FALSE(QFile::exists(path));
        // The next open starts a new, empty database in its place.
        store::Result<store::Realm> fresh = store::Realm::open(libraryConfig(path));
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->objects<Book>().count(), 0u);
    }
}

TEST(StoreFileTest, AClassStoredWithOtherPropertiesIsAForeignSchema) {
    corvtest::ScratchDir dir;
    const QString path = dir.file("library.db");
    {
        // An older "Book" without "due".
        static const store::ObjectSchema oldBook(
            "Book", "id", {store::prop("id", &Book::id), store::prop("title", &Book::title)});
        store::Configuration config;
        config.path = path;
        config.objectTypes = {&oldBook};
        config.ownConnection = true;
        ASSERT_TRUE(store::Realm::open(config));
    }
    EXPECT_FALSE(store::Realm::open(libraryConfig(path)));
    EXPECT_EQ(QDir(dir.path()).entryList({"library.db.corrupt-*"}, QDir::Files).size(), 1);
}

// Damage found when the file is opened and damage found later are handled alike.
class DamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("library.db");
        previousHandler = qInstallMessageHandler(&DamagedFileTest::collect);
        warnings().clear();
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    static QStringList& warnings() {
        static QStringList lines;
        return lines;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        warnings() << message;
    }

    store::Configuration ownConfig() const {
        store::Configuration config = libraryConfig(path);
        config.ownConnection = true;
        return config;
    }

    // Enough books for the class's table to span several pages.
    static void fill(store::Realm& realm) {
        ASSERT_TRUE(realm.write([&] {
            for (int i = 0; i < 400; ++i) {
                Book book = makeBook(QStringLiteral("b%1").arg(i),
                                     QStringLiteral("A title long enough to fill pages %1").arg(i));
                if (!realm.add(book))
                    return false;
            }
            return true;
        }));
    }

    // Overwrites the root page of the books' table in the main file, as a failing disk would.
    void damageBooksTable() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // Everything committed goes into the main file first, so that the page read next is the
        // damaged one and not a newer copy in the log.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);

        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                           "sqlite_master WHERE name = 'Book'",
                           -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const qint64 page = sqlite3_column_int64(st, 0);
        const qint64 pageSize = sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
        sqlite3_close(db);
        ASSERT_GT(page, 1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((page - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(int(pageSize), '\x5a')), pageSize);
    }

    QStringList movedAside() const {
        return QDir(dir.path()).entryList({"library.db.corrupt-*"}, QDir::Files);
    }

    corvtest::ScratchDir dir;
    QString path;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(DamagedFileTest, ADamagedPageIsFoundWhenTheFileOpensAndTheFileIsMovedAside) {
    {
        store::Result<store::Realm> realm = store::Realm::open(ownConfig());
        ASSERT_TRUE(realm) << realm.error().toStdString();
        fill(*realm);
    } // closed: its log is folded into the main file
    damageBooksTable();
    const QByteArray damaged = contents(path);

    const store::Result<store::Realm> reopened = store::Realm::open(libraryConfig(path));
    ASSERT_FALSE(reopened);
    EXPECT_NE(reopened.error().indexOf("damaged"), -1) << reopened.error().toStdString();

    ASSERT_EQ(movedAside().size(), 1);
    EXPECT_EQ(contents(dir.file(movedAside()[0])), damaged);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(warnings().size(), 1) << warnings().join('\n').toStdString();
    EXPECT_TRUE(warnings()[0].contains(movedAside()[0])) << warnings()[0].toStdString();

    store::Result<store::Realm> fresh = store::Realm::open(libraryConfig(path));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->objects<Book>().count(), 0u);
    EXPECT_TRUE(fresh->objects<Book>().isValid());
}

TEST_F(DamagedFileTest, DamageFoundByALaterReadFailsTheReadsAndWritesAndMovesTheFileAside) {
    store::Result<store::Realm> realm = store::Realm::open(ownConfig());
    ASSERT_TRUE(realm);
    fill(*realm);
    store::Results<Book> books = realm->objects<Book>();
    ASSERT_EQ(books.count(), 400u);

    damageBooksTable();
    {
        // A commit by another program makes the open connection read the file again.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "INSERT INTO _meta VALUES ('touched', '1')", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }

    // A read error is an error, never an empty result. (Counting may still be answered by the
    // intact key index; reading the records is not.)
    int iterated = 0;
    for (const Book& book : books) {
        static_cast<void>(book);
        ++iterated;
    }
    EXPECT_EQ(iterated, 0);
    EXPECT_FALSE(books.isValid());
    EXPECT_FALSE(books.error().isEmpty());
    EXPECT_EQ(books.count(), 0u);
    EXPECT_FALSE(books.isValid());
    EXPECT_NE(books.error().indexOf("damaged"), -1) << books.error().toStdString();
    EXPECT_FALSE(realm->objects<Book>().filter("pages > 0").first());
    EXPECT_FALSE(realm->syncMeta("client_id"));

    // The file with its log and shared memory.
    ASSERT_EQ(movedAside().size(), 3) << movedAside().join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(warnings().size(), 1) << warnings().join('\n').toStdString();
    EXPECT_TRUE(realm->wasMovedAside());

    // Nothing more is written into the damaged file.
    Book late = makeBook("late", "Late");
    const store::Result<void> written = realm->write([&] { return realm->add(late); });
    EXPECT_FALSE(written);
    EXPECT_NE(written.error().indexOf("damaged"), -1) << written.error().toStdString();

    // The next open starts a new file; the old handle's close leaves it alone.
    store::Result<store::Realm> fresh = store::Realm::open(ownConfig());
    ASSERT_TRUE(fresh);
    realm = store::Failure{QStringLiteral("closed")};
    EXPECT_TRUE(fresh->write([&] { return fresh->add(late); }));
    EXPECT_EQ(fresh->objects<Book>().count(), 1u);
    store::Result<store::Realm> again = store::Realm::open(libraryConfig(path));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->objects<Book>().count(), 1u);
}

} // namespace
