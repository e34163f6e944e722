// A machine whose local database is found damaged while it holds changes that never reached the
// server: the new database says it is being restored (it is not an empty list), the server's
// data comes back into it by itself, and the changes recovered from the damaged file follow.
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include "SyncRecords.h"
#include <StoreDamage.h>
#include <TestSupport.h>
#include <client/RestoreNotices.h>
#include <client/SyncManager.h>
#include <client/SyncSession.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using synctest::SyncDevice;
using synctest::SyncServerProcess;

namespace {

// The restores the sync layer announces, as they come.
class RestoreNotices {
public:
    RestoreNotices()
        : observation_(syncclient::observeRestores(
              [this](const syncclient::RestoreNotice& notice) { heard_.push_back(notice); })) {}
    const std::vector<syncclient::RestoreNotice>& heard() const { return heard_; }
    bool waitForEnd(int timeoutMs = 20000) const {
        return corvtest::waitUntil([&] { return !heard_.empty() && !heard_.back().restoring; },
                                   timeoutMs);
    }

private:
    std::vector<syncclient::RestoreNotice> heard_;
    syncclient::RestoreObservation observation_;
};

// Damages A's file (its boards) while A is offline, has A's program find it, and opens the new
// file, whose session starts the restore.
void damageAndReopen(SyncDevice& a) {
    const QString path = a.session()->localPath();
    a.session()->suspend();
    ASSERT_TRUE(corvtest::damageTable(path, QStringLiteral("Board")));
    a.use();
    {
        auto realm = synctest::openSyncedRealm();
        ASSERT_TRUE(realm);
        for (const Board& board : realm->objects<Board>())
            (void)board;
    }
    ASSERT_FALSE(QFile::exists(path)) << "the damage was not found";
    a.use();
    ASSERT_TRUE(synctest::openSyncedRealm());
}

TEST(SyncDamagedStoreTest, ChangesThatHadNotReachedTheServerAreRecoveredAfterTheServersData) {
    SyncServerProcess server(synctest::servedSchemaArguments());
    SyncDevice a;
    SyncDevice b;
    QString identity;
    ASSERT_NO_FATAL_FAILURE(
        synctest::startWithTwoDevices(server, a, b, "ada@example.com", "uid-ada", &identity));
    a.use();
    const auto board = synctest::createBoard("Acme");
    const auto plan = synctest::createCard("Plan");
    ASSERT_TRUE(board && plan && synctest::appendCard(board->id, *plan));
    ASSERT_TRUE(synctest::allSynced(server, {&a, &b}));

    // Offline, A renames the board and adds a card; then its file is found damaged.
    const QString path = a.session()->localPath();
    a.session()->suspend();
    a.use();
    ASSERT_TRUE(synctest::updateBoard(board->id, [](Board& edited) { edited.name = "Acme Ltd"; }));
    const auto offline = synctest::createCard("Written offline");
    ASSERT_TRUE(offline && synctest::appendCard(board->id, *offline));
    ASSERT_TRUE(corvtest::damageTable(path, QStringLiteral("Card")));
    {
        auto realm = synctest::openSyncedRealm();
        ASSERT_TRUE(realm);
        for (const Card& card : realm->objects<Card>())
            (void)card;
    }
    ASSERT_FALSE(QFile::exists(path)) << "the damage was not found";
    server.stop(); // and the machine stays offline for a while

    // The new file is not taken for an empty list: it says that it is being restored, and its
    // session announces the restore.
    RestoreNotices notices;
    a.use();
    {
        auto realm = synctest::openSyncedRealm();
        ASSERT_TRUE(realm);
        EXPECT_EQ(realm->objects<Board>().size(), 0u);
        EXPECT_EQ(realm->isRestoring().value_or(false), true);
    }
    ASSERT_TRUE(corvtest::waitUntil([&] { return !notices.heard().empty(); }));
    EXPECT_TRUE(notices.heard().front().restoring);
    EXPECT_EQ(notices.heard().front().localPath, path);
    a.use();
    EXPECT_EQ(synctest::openSyncedRealm()->isRestoring().value_or(false), true);

    // Online again: the server's data comes back, then the recovered changes go up.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(notices.waitForEnd());
    EXPECT_EQ(notices.heard().size(), 2u);
    EXPECT_TRUE(notices.heard().back().notRecovered.empty());
    a.use();
    EXPECT_EQ(synctest::openSyncedRealm()->isRestoring().value_or(true), false);
    ASSERT_TRUE(synctest::allSynced(server, {&a, &b}));
    const json records = synctest::serverRecords(server, identity);
    EXPECT_EQ(records["Board"][board->id.toStdString()]["name"], "Acme Ltd");
    EXPECT_TRUE(records["Card"].contains(offline->id.toStdString()));
    EXPECT_TRUE(records["Card"].contains(plan->id.toStdString()));
    EXPECT_EQ(a.records(), records);
    EXPECT_EQ(b.records(), records);
    syncclient::SyncManager::shared().endAll();
}

// Two machines of one user and a server, with one board that both hold; A's file is damaged
// later.
class DamagedStoreRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            synctest::startWithTwoDevices(server, a, b, "ada@example.com", "uid-ada", &identity));
        a.use();
        board = synctest::createBoard("Acme");
        ASSERT_TRUE(board);
        ASSERT_TRUE(synctest::allSynced(server, {&a, &b}));
    }
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }

    // Damages A's file, waits for the end of its restore, then for both machines to be in step
    // with the server, whose records it gives.
    void restoreA(json* records) {
        RestoreNotices heard;
        ASSERT_NO_FATAL_FAILURE(damageAndReopen(a));
        ASSERT_TRUE(heard.waitForEnd());
        ASSERT_TRUE(synctest::allSynced(server, {&a, &b}));
        notices = heard.heard();
        *records = synctest::serverRecords(server, identity);
        EXPECT_EQ(a.records(), *records);
        EXPECT_EQ(b.records(), *records);
    }
    std::string boardName(const json& records) const {
        return records["Board"][board->id.toStdString()].value("name", std::string());
    }

    SyncServerProcess server{synctest::servedSchemaArguments()};
    SyncDevice a;
    SyncDevice b;
    QString identity;
    std::optional<Board> board;
    std::vector<syncclient::RestoreNotice> notices;
};

// A change the server acknowledged that the damaged file still held (its discard did not reach
// the disk, or the push's answer was lost) is not written again over what another machine wrote
// after it.
TEST_F(DamagedStoreRestoreTest, ChangesTheServerHeldAlreadyAreNotAppliedAgainAfterLaterWrites) {
    a.use();
    ASSERT_TRUE(synctest::updateBoard(board->id, [](Board& edited) { edited.name = "From A"; }));
    ASSERT_TRUE(synctest::allSynced(server, {&a, &b}));
    a.session()->suspend();
    // The discard of the acknowledged rename did not last.
    ASSERT_TRUE(corvtest::execSql(a.session()->localPath(),
                                  "UPDATE _meta SET value = '0' WHERE key = 'discardedUpTo'"));
    b.use();
    ASSERT_TRUE(synctest::updateBoard(board->id, [](Board& edited) { edited.name = "From B"; }));
    ASSERT_TRUE(b.waitUntilSynced(server));

    json records;
    ASSERT_NO_FATAL_FAILURE(restoreA(&records));
    EXPECT_EQ(boardName(records), "From B");
}

// One recovered instruction that the store refuses does not hold back the others, nor the end of
// the restore: it is left out and said once.
TEST_F(DamagedStoreRestoreTest, ARecoveredInstructionTheStoreRefusesIsLeftOutAndTheRestoreEnds) {
    a.session()->suspend();
    a.use();
    ASSERT_TRUE(synctest::updateBoard(board->id, [](Board& edited) { edited.name = "Offline"; }));
    ASSERT_TRUE(corvtest::execSql(
        a.session()->localPath(),
        "INSERT INTO _history (seq, changeset) SELECT MAX(seq) + 1, "
        "'[{\"op\":\"set\",\"class\":\"Shelf\",\"pk\":\"s1\",\"fields\":{\"name\":\"x\"}}]' "
        "FROM _history"));
    a.use();
    const auto offline = synctest::createCard("Written offline");
    ASSERT_TRUE(offline && synctest::appendCard(board->id, *offline));

    json records;
    ASSERT_NO_FATAL_FAILURE(restoreA(&records));
    EXPECT_EQ(boardName(records), "Offline");
    EXPECT_TRUE(records["Card"].contains(offline->id.toStdString()));
    ASSERT_FALSE(notices.empty());
    ASSERT_EQ(notices.back().notRecovered.size(), 1u);
    EXPECT_TRUE(notices.back().notRecovered.front().contains(QStringLiteral("Shelf")));
    a.use();
    EXPECT_EQ(synctest::openSyncedRealm()->isRestoring().value_or(true), false);
}

} // namespace
