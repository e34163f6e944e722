// The sync client and its local database when that database fails: a damaged file, a sync state
// that cannot be read, a change too large for one upload, a page from the server that cannot be
// applied.
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include "SyncRecords.h"
#include <StoreDamage.h>
#include <SyncProtocol.h>
#include <TestSupport.h>
#include <client/SyncManager.h>
#include <client/SyncSession.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>
#include <store/Realm.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <string>

using nlohmann::json;
using synctest::SyncDevice;
using synctest::SyncServerProcess;

namespace {

bool setMemo(const QString& cardId, const QString& memo) {
    return synctest::updateCard(cardId, [&](Card& card) { card.memo = memo; });
}

bool execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
}

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(SyncSessionStateTest, ASyncStateThatCannotBeReadStopsTheSessionInsteadOfStartingAnew) {
    struct Case {
        const char* name;
        const char* version;
        const char* sql; // run on the closed file
        const char* error;
    };
    const Case cases[] = {
        // The state's table names a module this program lacks: every read of it fails with an
        // ordinary SQL error, while the file itself passes its check.
        {"the read fails", "42",
         "PRAGMA writable_schema = ON;"
         "UPDATE sqlite_master SET sql = 'CREATE VIRTUAL TABLE _syncmeta USING "
         "missing_module(key, value)', rootpage = 0 WHERE name = '_syncmeta';"
         "DELETE FROM sqlite_master WHERE name = 'sqlite_autoindex__syncmeta_1';",
         "cannot read the sync state"},
        {"the version is not a number", "4x2", "", "holds no version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::ScratchDir dir;
        store::Configuration local;
        local.path = dir.file("ZiZov.corvdb");
        {
            store::Configuration own = local;
            own.ownConnection = true;
            store::Result<store::Realm> realm = store::Realm::open(own);
            ASSERT_TRUE(realm);
            ASSERT_TRUE(realm->applyRemote(json::array(),
                                           {{"client_id", "c1"}, {"server_version", c.version}}));
        }
        ASSERT_TRUE(execSql(local.path, c.sql));

        syncclient::SyncSession session(
            {QUrl("https://127.0.0.1:9"), QStringLiteral("/realms/~/ZiZov"), local, QString()},
            syncclient::SyncUserTokens{});
        testing::internal::CaptureStderr();
        EXPECT_FALSE(session.start());
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(session.isStopped());
        EXPECT_TRUE(session.isSuspended());
        ASSERT_TRUE(session.lastError());
        EXPECT_NE(session.lastError()->description.indexOf(c.error), -1)
            << session.lastError()->description.toStdString();
        EXPECT_EQ(occurrences(out, "sync error: "), 1) << out;
        // The file stays as it was, for a later start to read.
        EXPECT_TRUE(QFile::exists(local.path));
        EXPECT_TRUE(QDir(dir.path()).entryList({"ZiZov.corvdb.corrupt-*"}).isEmpty());
    }
}

class SyncLocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        syncclient::setTrustedCaForTesting(server_.caPem());
        ASSERT_EQ(device_.logIn(server_, "kim@example.com", "uid-kim", true), std::nullopt);
        identity_ = syncclient::SyncUser::current()->identity();
        ASSERT_TRUE(device_.connect());
        device_.use();
        client_ = synctest::createBoard("Acme");
        ASSERT_TRUE(client_);
        task_ = synctest::createCard("Plan");
        ASSERT_TRUE(task_ && synctest::appendCard(client_->id, *task_));
        ASSERT_TRUE(device_.waitUntilSynced(server_));
    }
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }

    json serverRecords() { return synctest::serverRecords(server_, identity_); }
    QString serverFile() const {
        return QDir(server_.dataDir()).filePath("users/" + identity_ + "/ZiZov.sqlite");
    }

    SyncServerProcess server_{synctest::servedSchemaArguments()};
    SyncDevice device_;
    QString identity_;
    std::optional<Board> client_;
    std::optional<Card> task_;
};

TEST_F(SyncLocalStoreTest, ADamagedLocalFileIsMovedAsideAndComesBackFromTheServerOnTheNextLogin) {
    const json expected = serverRecords();
    const QString path = device_.session()->localPath();

    // The disk damages the page of the tasks' table while the program runs.
    ASSERT_TRUE(corvtest::damageTable(path, QStringLiteral("Card")));

    {
        device_.use();
        std::optional<store::Realm> realm = synctest::openSyncedRealm();
        ASSERT_TRUE(realm);
        const store::Results<Card> tasks = realm->objects<Card>();
        int read = 0;
        for (const Card& task : tasks)
            read += task.id.isEmpty() ? 0 : 1;
        EXPECT_EQ(read, 0);
        EXPECT_FALSE(tasks.isValid()); // an error, not an empty list
    }
    EXPECT_EQ(QDir(QFileInfo(path).path())
                  .entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::Files)
                  .size(),
              3);
    EXPECT_TRUE(syncclient::SyncManager::shared().session(path)->isStopped());

    // The next sync login starts the file anew: a new client from version 0.
    ASSERT_EQ(device_.logIn(server_, "kim@example.com", "uid-kim", false), std::nullopt);
    ASSERT_TRUE(device_.connect());
    EXPECT_FALSE(device_.session()->isStopped());
    ASSERT_TRUE(device_.waitUntilSynced(server_));
    EXPECT_EQ(device_.records(), expected);
    EXPECT_EQ(synctest::fetchCard(task_->id)->title, "Plan");
}

TEST_F(SyncLocalStoreTest, ChangesUpToTheBodyLimitUploadInBatchesThatFitAndLargerOnesAreRefused) {
    syncclient::SyncSession* session = device_.session();
    const auto second = synctest::createCard("Notes");
    ASSERT_TRUE(second && synctest::appendCard(client_->id, *second));
    ASSERT_TRUE(device_.waitUntilSynced(server_));
    session->suspend();

    // A memo change records a fixed part plus one byte per ASCII character of the memo.
    ASSERT_TRUE(setMemo(second->id, "m"));
    const std::size_t fixed =
        synctest::openSyncedRealm()->localChangesetsAfter(0).value().back().ops.dump().size() - 1;
    const std::size_t atLimit = syncprotocol::kMaxChangesetBytes - fixed;

    EXPECT_FALSE(setMemo(second->id, QString(int(atLimit + 1), QLatin1Char('y'))));
    EXPECT_EQ(synctest::fetchCard(second->id)->memo, "m"); // nothing committed

    // 3 MB, then the largest change there can be: one upload cannot carry both.
    const QString large(3 << 20, QLatin1Char('l'));
    const QString largest(int(atLimit), QLatin1Char('x'));
    ASSERT_TRUE(setMemo(task_->id, large));
    ASSERT_TRUE(setMemo(second->id, largest));
    EXPECT_EQ(synctest::openSyncedRealm()->localChangesetsAfter(0).value().back().ops.dump().size(),
              syncprotocol::kMaxChangesetBytes);

    session->resume();
    ASSERT_TRUE(device_.waitUntilSynced(server_, 60000))
        << (session->lastError() ? session->lastError()->description.toStdString() : "");
    const json records = serverRecords();
    EXPECT_EQ(records["Card"][task_->id.toStdString()]["memo"].get<std::string>().size(),
              std::size_t(large.size()));
    EXPECT_EQ(records["Card"][second->id.toStdString()]["memo"].get<std::string>().size(), atLimit);
}

TEST_F(SyncLocalStoreTest, APageThatCannotBeAppliedIsReportedOnceAndOwnChangesStillUpload) {
    // Another machine's change that this client's database cannot take (a class it lacks).
    server_.stop();
    ASSERT_TRUE(execSql(serverFile(),
                        "INSERT INTO changesets (version, client, client_seq, ops) SELECT "
                        "MAX(version) + 1, 'elsewhere', 1, '[{\"op\":\"create\",\"class\":"
                        "\"Ghost\",\"pk\":\"g1\",\"fields\":{}}]' FROM changesets"));
    const qint64 version = synctest::serverVersion(server_, identity_);
    syncclient::SyncSession* session = device_.session();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(server_.start());

    ASSERT_TRUE(corvtest::waitUntil(
        [&] {
            return session->lastError() &&
                   session->lastError()->description.contains("cannot apply");
        },
        15000));
    device_.use();
    const auto later = synctest::createCard("Still uploads");
    ASSERT_TRUE(later);
    const bool uploaded = corvtest::waitUntil(
        [&] { return serverRecords()["Card"].contains(later->id.toStdString()); }, 15000);
    // Long enough for the page to be tried again twice (after 1 s and 2 s more), and for a
    // client that retried every 5 s to have said so twice.
    corvtest::spin(5500);
    const std::string out = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(uploaded);
    EXPECT_EQ(occurrences(out, "cannot apply the server's changes"), 1) << out;
    EXPECT_LT(session->downloadedVersion(), version); // not skipped: it stays to be applied
    EXPECT_FALSE(session->isStopped());
}

} // namespace
