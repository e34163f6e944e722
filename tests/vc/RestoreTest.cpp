// The window when the local database is found damaged while it is shown: the lists say that the
// data is being restored (not that there are no clients), and the user is told so once.
#include "VcFixture.h"

#include "StoreDamage.h"
#include "SyncDevice.h"
#include "SyncServerProcess.h"
#include "TestSupport.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

using RestoreTest = VcFixture;

QLabel* notice(appkit::TableView* table) {
    auto* label = table->viewport()->findChild<QLabel*>(QStringLiteral("restoring_notice"));
    return label && label->isVisible() ? label : nullptr;
}

int damageAlerts(const appkit::testing::RecordingAlertPresenter& alerts) {
    int n = 0;
    for (const auto& shown : alerts.shown())
        n += shown.alert.messageText() == appkit::localized("LocalDataDamaged") ? 1 : 0;
    return n;
}

TEST_F(RestoreTest, ADamagedDatabaseShowsListsBeingRestoredAndTellsTheUserOnce) {
    setActiveAccount(true);
    loadClients();
    addClient(QStringLiteral("Acme"));
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 1));
    EXPECT_EQ(notice(vc->clientListTableView), nullptr);

    const QString path = syncclient::SyncUser::current()->configuration(realmURL()).path;
    ASSERT_TRUE(corvtest::damageTable(path, QStringLiteral("ClientItem")));

    // The list's observation finds the damage; the window starts over on the new database.
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("LocalDataDamaged"));
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized("LocalDataDamagedInfo"));
    EXPECT_EQ(vc->clientListTableView->numberOfRows(), 0);
    for (appkit::TableView* table :
         {vc->clientListTableView.data(), static_cast<appkit::TableView*>(vc->taskListTableView)}) {
        ASSERT_NE(notice(table), nullptr);
        EXPECT_EQ(notice(table)->text(), appkit::localized("RestoringData"));
    }
    alerts.answer(appkit::AlertFirstButtonReturn);

    // Told once: a reload of the lists does not say it again.
    loadClients();
    vc->refreshAllPanels();
    EXPECT_EQ(damageAlerts(alerts), 1);
    EXPECT_EQ(alerts.openSheets(), 0);
    EXPECT_NE(notice(vc->clientListTableView), nullptr);
}

} // namespace

namespace {

TEST_F(RestoreTest, ADatabaseFoundDamagedAsItOpensIsReplacedAndItsListIsLive) {
    setActiveAccount(true);
    const QString path = syncclient::SyncUser::current()->configuration(realmURL()).path;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, '\x5a'));
    junk.close();

    loadClients();
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("LocalDataDamaged"));
    EXPECT_NE(notice(vc->clientListTableView), nullptr);
    ASSERT_TRUE(vc->realmClients); // the new database is observed

    // What arrives in the new database shows at once.
    addClient(QStringLiteral("Restored"));
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 1));
    EXPECT_EQ(clientNames(), QStringList{"Restored"});
    EXPECT_EQ(damageAlerts(alerts), 1);
}

} // namespace

namespace {

// With the sync server there: the end of the restore, which the sync layer announces, takes the
// notice away and tells the user once of the recovered changes that had to be left out.
TEST_F(RestoreTest, TheEndOfARestoreShowsTheDataAndTellsOfChangesLeftOut) {
    synctest::SyncServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    syncclient::setTrustedCaForTesting(server.caPem());
    synctest::SyncDevice device;
    ASSERT_EQ(
        device.logIn(server, QStringLiteral("ada@example.com"), QStringLiteral("uid-ada"), true),
        std::nullopt);
    device.use();
    loadClients();
    addClient(QStringLiteral("Acme"));
    ASSERT_TRUE(waitForRows(vc->clientListTableView, 1));
    ASSERT_TRUE(device.waitUntilSynced(server));

    // Offline, a change that the store refuses joins the history; then the file is damaged.
    const QString path = device.session()->localPath();
    device.session()->suspend();
    ASSERT_TRUE(corvtest::execSql(path,
                                  "INSERT INTO _history (seq, changeset) SELECT MAX(seq) + 1, "
                                  "'[{\"op\":\"delete\",\"class\":\"Gone\",\"pk\":\"x\"}]' "
                                  "FROM _history"));
    ASSERT_TRUE(corvtest::damageTable(path, QStringLiteral("ClientItem")));
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("LocalDataDamaged"));
    alerts.answer(appkit::AlertFirstButtonReturn);

    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }, 20000));
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("RecoveredChangesLeftOut"));
    EXPECT_EQ(alerts.openSheet().informativeText(),
              appkit::localized("RecoveredChangesLeftOutInfo").arg(1));
    alerts.answer(appkit::AlertFirstButtonReturn);
    EXPECT_EQ(notice(vc->clientListTableView), nullptr);
    EXPECT_EQ(clientNames(), QStringList{"Acme"});
    EXPECT_EQ(damageAlerts(alerts), 1);
    syncclient::SyncManager::shared().endAll();
}

} // namespace
