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

} // namespace
