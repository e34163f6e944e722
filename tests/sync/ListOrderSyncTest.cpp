// The program's own lists on two machines of one user, kept in step through the sync server.
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include <Realm/ListOrder.h>
#include <Realm/RealmModels.h>
#include <TestSupport.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using synctest::SyncDevice;
using synctest::SyncServerProcess;

namespace {

// The clients' names as a device's list shows them, and the order values they hold.
struct Shown {
    QStringList order;
    std::set<qint64> values;
};

void readShown(const SyncDevice& device, Shown* shown) {
    device.use();
    const auto clients = clientsInDisplayOrder();
    ASSERT_TRUE(clients);
    for (const ClientItem& client : *clients) {
        shown->order << client.name;
        shown->values.insert(client.index);
    }
}

class ListOrderSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        syncclient::setTrustedCaForTesting(server_.caPem());
        ASSERT_EQ(a_.logIn(server_, "pat@example.com", "uid-pat", true), std::nullopt);
        ASSERT_EQ(b_.logIn(server_, "pat@example.com", "uid-pat", false), std::nullopt);
        ASSERT_TRUE(connect(a_));
        ASSERT_TRUE(connect(b_));
    }
    // Sessions are process-wide; none may outlive its test's server.
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }

    // Opens the program's database on the device, which starts its sync session.
    static bool connect(const SyncDevice& device) {
        device.use();
        if (!openUserRealm())
            return false;
        auto* running = device.session();
        return running && corvtest::waitUntil([&] { return !running->isSuspended(); });
    }

    bool allSynced(const std::vector<SyncDevice*>& devices) {
        return synctest::allSynced(server_, devices);
    }

    SyncServerProcess server_;
    SyncDevice a_;
    SyncDevice b_;
};

// Two machines reorder one list while one is offline; the merge keeps the last write of each
// `index`, which can leave two clients with one value. Both machines still show one order.
TEST_F(ListOrderSyncTest, ConcurrentReordersShowTheSameOrderOnBothMachines) {
    a_.use();
    QStringList ids;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        const auto client = createClient(name);
        ASSERT_TRUE(client);
        ids << client->id;
    }
    ASSERT_TRUE(allSynced({&a_, &b_}));
    const auto moveAbove = [](const QString& id, int row) {
        const auto clients = clientsInDisplayOrder();
        ASSERT_TRUE(clients);
        EXPECT_EQ(moveRecordsAbove(*clients, {id}, row), OrderWrite::written);
    };

    b_.session()->suspend();
    a_.use();
    moveAbove(ids[2], 1); // C above B: A C B D E
    ASSERT_TRUE(a_.waitUntilSynced(server_));
    b_.use();
    moveAbove(ids[3], 2); // D above C: A B D C E
    b_.session()->resume();
    ASSERT_TRUE(allSynced({&a_, &b_}));

    std::vector<QStringList> orders;
    for (SyncDevice* device : {&a_, &b_}) {
        Shown shown;
        ASSERT_NO_FATAL_FAILURE(readShown(*device, &shown));
        EXPECT_EQ(shown.values.size(), 4u) << "B and D share a value after the merge";
        orders.push_back(shown.order);
    }
    EXPECT_EQ(orders[0], orders[1]);
    QStringList names = orders[0];
    names.sort();
    EXPECT_EQ(names, (QStringList{"A", "B", "C", "D", "E"}));

    // The tied pair can be put in the other order, and both machines show it.
    const qsizetype first = std::min(orders[0].indexOf("B"), orders[0].indexOf("D"));
    const QString lower = orders[0][first + 1];
    b_.use();
    moveAbove(ids[lower == "B" ? 1 : 3], int(first));
    ASSERT_TRUE(allSynced({&a_, &b_}));
    QStringList expected = orders[0];
    expected.move(first + 1, first);
    for (SyncDevice* device : {&a_, &b_}) {
        Shown shown;
        ASSERT_NO_FATAL_FAILURE(readShown(*device, &shown));
        EXPECT_EQ(shown.order, expected);
        EXPECT_EQ(shown.values.size(), 5u);
    }
}

} // namespace
