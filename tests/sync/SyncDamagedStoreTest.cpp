// A machine whose local database is found damaged while it holds changes that never reached the
// server: the new database says it is being restored (it is not an empty list), the server's
// data comes back into it by itself, and the changes recovered from the damaged file follow.
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include "SyncRecords.h"
#include <StoreDamage.h>
#include <TestSupport.h>
#include <client/SyncManager.h>
#include <client/SyncSession.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <gtest/gtest.h>

#include <QFile>

using nlohmann::json;
using synctest::SyncDevice;
using synctest::SyncServerProcess;

namespace {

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

    // The new file is not taken for an empty list: it says that it is being restored.
    a.use();
    {
        auto realm = synctest::openSyncedRealm();
        ASSERT_TRUE(realm);
        EXPECT_EQ(realm->objects<Board>().size(), 0u);
        EXPECT_EQ(realm->isRestoring().value_or(false), true);
    }
    corvtest::spin(300);
    a.use();
    EXPECT_EQ(synctest::openSyncedRealm()->isRestoring().value_or(false), true);

    // Online again: the server's data comes back, then the recovered changes go up.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(corvtest::waitUntil(
        [&] {
            a.use();
            return !synctest::openSyncedRealm()->isRestoring().value_or(true);
        },
        20000));
    ASSERT_TRUE(synctest::allSynced(server, {&a, &b}));
    const json records = synctest::serverRecords(server, identity);
    EXPECT_EQ(records["Board"][board->id.toStdString()]["name"], "Acme Ltd");
    EXPECT_TRUE(records["Card"].contains(offline->id.toStdString()));
    EXPECT_TRUE(records["Card"].contains(plan->id.toStdString()));
    EXPECT_EQ(a.records(), records);
    EXPECT_EQ(b.records(), records);
    syncclient::SyncManager::shared().endAll();
}

} // namespace
