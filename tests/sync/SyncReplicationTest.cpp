// Several machines of one user, each with its own local database, kept in
// step through the sync server.
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include <Realm/RealmModels.h>
#include <TestSupport.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>
#include <store/Changeset.h>

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdlib>
#include <set>

using nlohmann::json;
using synctest::SyncDevice;
using synctest::SyncServerProcess;

namespace {

class SyncReplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        syncclient::setTrustedCaForTesting(server_.caPem());
        ASSERT_EQ(a_.logIn(server_, "pat@example.com", "uid-pat", true), std::nullopt);
        identity_ = syncclient::SyncUser::current()->identity();
        ASSERT_EQ(b_.logIn(server_, "pat@example.com", "uid-pat", false), std::nullopt);
        ASSERT_TRUE(a_.connect());
        ASSERT_TRUE(b_.connect());
    }
    // Sessions are process-wide; none may outlive its test's server.
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }

    bool allSynced(const std::vector<SyncDevice*>& devices) {
        // One device's upload raises the server's version for the others.
        for (int round = 0; round < 3; ++round) {
            for (SyncDevice* device : devices) {
                if (!device->waitUntilSynced(server_))
                    return false;
            }
        }
        return true;
    }

    json serverRecords() { return synctest::serverRecords(server_, identity_); }

    SyncServerProcess server_;
    SyncDevice a_;
    SyncDevice b_;
    QString identity_;
};

TEST_F(SyncReplicationTest, ChangesAppearLiveOnTheOtherMachine) {
    b_.use();
    auto realmB = openUserRealm();
    ASSERT_TRUE(realmB);
    std::vector<store::CollectionChange> seenOnB;
    auto clientsOnB = realmB->objects<ClientItem>().sorted("index");
    auto token = clientsOnB.observe(
        [&](const store::CollectionChange& change) { seenOnB.push_back(change); });
    ASSERT_TRUE(corvtest::waitUntil([&] { return seenOnB.size() == 1; }));

    a_.use();
    const auto client = createClient("Acme");
    ASSERT_TRUE(client);
    ASSERT_TRUE(corvtest::waitUntil([&] { return seenOnB.size() == 2; }));
    EXPECT_EQ(seenOnB[1].insertions, std::vector<int>{0});
    b_.use();
    ASSERT_TRUE(fetchClient(client->id));
    EXPECT_EQ(fetchClient(client->id)->name, "Acme");

    a_.use();
    const auto task = createTask("Draft");
    ASSERT_TRUE(task && appendTaskToClient(client->id, *task));
    auto realmA = openUserRealm();
    int notesOnA = 0;
    auto tasksOnA = realmA->objects<TaskItem>();
    auto tokenA = tasksOnA.observe([&](const store::CollectionChange&) { ++notesOnA; });
    ASSERT_TRUE(corvtest::waitUntil([&] {
        b_.use();
        return fetchTask(task->id).has_value();
    }));
    b_.use();
    ASSERT_TRUE(updateTaskTitle(task->id, "Final"));
    ASSERT_TRUE(corvtest::waitUntil([&] {
        a_.use();
        return fetchTask(task->id)->title == "Final";
    }));
    EXPECT_GE(notesOnA, 2) << "the rename reached A without a notification";
    EXPECT_TRUE(allSynced({&a_, &b_}));
    EXPECT_EQ(b_.records(), serverRecords());
    EXPECT_EQ(a_.records(), serverRecords());
}

TEST_F(SyncReplicationTest, DeletionWinsOverAnOfflineEdit) {
    a_.use();
    const auto client = createClient("Acme");
    const auto task = createTask("Draft");
    ASSERT_TRUE(client && task && appendTaskToClient(client->id, *task));
    ASSERT_TRUE(allSynced({&a_, &b_}));

    b_.session()->suspend();
    a_.use();
    ASSERT_TRUE(deleteTask(task->id));
    ASSERT_TRUE(a_.waitUntilSynced(server_));
    b_.use();
    ASSERT_TRUE(updateTaskTitle(task->id, "edited offline"));
    ASSERT_TRUE(updateTaskMemo(task->id, "and a memo"));
    b_.session()->resume();
    ASSERT_TRUE(allSynced({&a_, &b_}));

    for (SyncDevice* device : {&a_, &b_}) {
        device->use();
        EXPECT_FALSE(fetchTask(task->id));
        EXPECT_EQ(fetchClient(client->id)->tasks.size(), 0u);
    }
    EXPECT_EQ(a_.records(), serverRecords());
    EXPECT_EQ(b_.records(), serverRecords());
}

TEST_F(SyncReplicationTest, AcknowledgedChangesSurviveAServerCrashAndClientsResume) {
    a_.session()->suspend();
    a_.use();
    std::vector<QString> ids;
    for (int i = 0; i < 2500; ++i)
        ids.push_back(createClient(QStringLiteral("client %1").arg(i))->id);
    std::map<qint64, QString> idBySeq; // each createClient is one local changeset
    auto realmA = openUserRealm();
    const auto pending = realmA->localChangesetsAfter(0).value();
    ASSERT_EQ(pending.size(), ids.size());
    for (std::size_t i = 0; i < pending.size(); ++i)
        idBySeq[pending[i].seq] = ids[i];

    a_.session()->resume();
    ASSERT_TRUE(corvtest::waitUntil([&] { return a_.session()->acknowledgedSeq() > 0; }, 20000));
    server_.kill();
    const qint64 acknowledged = a_.session()->acknowledgedSeq();
    ASSERT_LT(acknowledged, pending.back().seq) << "everything was pushed before the crash";

    const json afterCrash = serverRecords();
    for (const auto& [seq, id] : idBySeq) {
        if (seq <= acknowledged) {
            EXPECT_TRUE(afterCrash["ClientItem"].contains(id.toStdString())) << "lost seq " << seq;
        }
    }
    a_.use();
    updateClientName(ids.front(), "changed while the server was down");

    ASSERT_TRUE(server_.start()) << server_.log().toStdString();
    ASSERT_TRUE(allSynced({&a_, &b_}));
    const json records = serverRecords();
    EXPECT_EQ(records["ClientItem"].size(), ids.size());
    EXPECT_EQ(records["ClientItem"][ids.front().toStdString()]["name"],
              "changed while the server was down");
    EXPECT_EQ(b_.records(), records);
}

TEST_F(SyncReplicationTest, LocalChangesWaitingForTheServerSurviveAClientRestart) {
    a_.session()->suspend();
    a_.use();
    const auto client = createClient("written offline");
    ASSERT_TRUE(client);
    ASSERT_TRUE(updateClientName(client->id, "renamed offline"));
    // The program ends before it could reach the server, then starts again.
    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced({&a_, &b_}));
    b_.use();
    ASSERT_TRUE(fetchClient(client->id));
    EXPECT_EQ(fetchClient(client->id)->name, "renamed offline");
}

// A seeded random sequence of the data-access functions on three machines
// that go offline and back; afterwards every machine holds the server's
// records, and no acknowledged record is missing.
TEST_F(SyncReplicationTest, RandomEditsWithOfflinePeriodsConverge) {
    SyncDevice c;
    ASSERT_EQ(c.logIn(server_, "pat@example.com", "uid-pat", false), std::nullopt);
    ASSERT_TRUE(c.connect());
    std::vector<SyncDevice*> devices{&a_, &b_, &c};

    const char* fixedSeed = std::getenv("CORV_SYNC_SEED");
    const quint32 seed = fixedSeed ? quint32(std::strtoul(fixedSeed, nullptr, 10))
                                   : QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed) +
                 " (rerun with CORV_SYNC_SEED=" + std::to_string(seed) + ")");
    QRandomGenerator random(seed);

    std::set<QString> created;
    std::set<QString> deleted;
    const auto pick = [&](const json& records, const char* cls) -> QString {
        if (!records.contains(cls) || records[cls].empty())
            return {};
        auto it = records[cls].begin();
        std::advance(it, random.bounded(int(records[cls].size())));
        return QString::fromStdString(it.key());
    };

    for (int step = 0; step < 300; ++step) {
        SyncDevice& device = *devices[random.bounded(int(devices.size()))];
        const int choice = random.bounded(100);
        if (choice < 8) {
            auto* session = device.session();
            session->isSuspended() ? session->resume() : session->suspend();
            continue;
        }
        const json records = device.records();
        device.use();
        const QString clientId = pick(records, "ClientItem");
        const QString taskId = pick(records, "TaskItem");
        const QString text = QStringLiteral("text %1").arg(step);
        if (choice < 20) {
            if (auto client = createClient(text))
                created.insert(client->id);
        } else if (choice < 40) {
            auto task = createTask(text);
            ASSERT_TRUE(task);
            created.insert(task->id);
            if (!clientId.isEmpty())
                appendTaskToClient(clientId, *task);
        } else if (choice < 45 && !clientId.isEmpty()) {
            for (const auto& task :
                 records["ClientItem"][clientId.toStdString()].value("tasks", json::array()))
                deleted.insert(QString::fromStdString(task.get<std::string>()));
            deleted.insert(clientId);
            deleteClient(clientId);
        } else if (choice < 52 && !taskId.isEmpty()) {
            deleted.insert(taskId);
            deleteTask(taskId);
        } else if (choice < 60 && !clientId.isEmpty()) {
            random.bounded(2) ? updateClientName(clientId, text)
                              : updateClientIndex(clientId, random.bounded(50));
        } else if (!taskId.isEmpty()) {
            switch (random.bounded(6)) {
            case 0:
                updateTaskTitle(taskId, text);
                break;
            case 1:
                updateTaskIndex(taskId, random.bounded(50));
                break;
            case 2:
                updateTaskDone(taskId, random.bounded(2) == 1);
                break;
            case 3:
                updateTaskMemo(taskId, text);
                break;
            case 4:
                updateTaskWorkSpaceUrl(taskId, "file:///Users/pat/Dropbox/" + text + "/");
                break;
            default:
                updateTaskDeadLine(taskId,
                                   random.bounded(3) == 0
                                       ? std::nullopt
                                       : std::optional(QDateTime::fromMSecsSinceEpoch(
                                             1700000000000LL + random.bounded(100000) * 1000LL)));
            }
        }
        if (random.bounded(4) == 0)
            corvtest::spin(random.bounded(15));
    }

    for (SyncDevice* device : devices) {
        if (device->session()->isSuspended())
            device->session()->resume();
    }
    ASSERT_TRUE(allSynced(devices));
    const json records = serverRecords();
    for (SyncDevice* device : devices)
        EXPECT_EQ(device->records(), records);
    for (const QString& id : created) {
        if (deleted.count(id))
            continue;
        EXPECT_TRUE(records.value("ClientItem", json::object()).contains(id.toStdString()) ||
                    records.value("TaskItem", json::object()).contains(id.toStdString()))
            << "record " << id.toStdString() << " was lost";
    }
}

} // namespace
