// Several machines of one user, each with its own local database, kept in
// step through the sync server.
#include "FileCopies.h"
#include "ProtocolClient.h"
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include "SyncRecords.h"
#include <TestSupport.h>
#include <client/SeenChangesets.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>
#include <store/Changeset.h>

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdlib>
#include <set>

using nlohmann::json;
using synctest::appendCard;
using synctest::createBoard;
using synctest::createCard;
using synctest::deleteBoard;
using synctest::deleteCard;
using synctest::fetchBoard;
using synctest::fetchCard;
using synctest::openSyncedRealm;
using synctest::SyncDevice;
using synctest::SyncServerProcess;
using synctest::updateBoard;
using synctest::updateCard;

namespace {

// Exercises replication between machines of one user through a sync server that each test
// constructs anew. SetUp passes server_, a_ and b_ to startWithTwoDevices, which also fills
// identity_. Each test then calls use() on a machine before the data functions, because those
// functions take no machine and act on the current one. The tests play offline periods by
// suspending and resuming sessions, a client restart by ending every session and connecting again,
// and a server crash with kill and start, and in one case they edit a copy of a database by hand.
// Each test ends by waiting with allSynced and comparing each machine's records with
// serverRecords, the server's stored records for identity_.
class SyncReplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(synctest::startWithTwoDevices(server_, a_, b_, "pat@example.com",
                                                              "uid-pat", &identity_));
    }
    // Sessions are process-wide; none may outlive its test's server.
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }

    // Binds the shared helper to this test's server.
    bool allSynced(const std::vector<SyncDevice*>& devices) {
        return synctest::allSynced(server_, devices);
    }

    // The server's stored records for this account, keyed by class and then by id.
    json serverRecords() { return synctest::serverRecords(server_, identity_); }

    // A fresh server object per test, built with the served schema's arguments.
    SyncServerProcess server_{synctest::servedSchemaArguments()};
    SyncDevice a_;
    SyncDevice b_;
    QString identity_;
};

TEST_F(SyncReplicationTest, ChangesAppearLiveOnTheOtherMachine) {
    b_.use();
    auto realmB = openSyncedRealm();
    ASSERT_TRUE(realmB);
    std::vector<store::CollectionChange> seenOnB;
    auto boardsOnB = realmB->objects<Board>().sorted("index");
    // The observer's first call comes before any change, so a count of 1 marks the initial
    // notification. The board made on A then has to arrive as the second call, inserted at index
    // 0.
    auto token = boardsOnB.observe(
        [&](const store::CollectionChange& change) { seenOnB.push_back(change); });
    ASSERT_TRUE(corvtest::waitUntil([&] { return seenOnB.size() == 1; }));

    a_.use();
    const auto board = createBoard("Acme");
    ASSERT_TRUE(board);
    ASSERT_TRUE(corvtest::waitUntil([&] { return seenOnB.size() == 2; }));
    EXPECT_EQ(seenOnB[1].insertions, std::vector<int>{0});
    b_.use();
    ASSERT_TRUE(fetchBoard(board->id));
    EXPECT_EQ(fetchBoard(board->id)->name, "Acme");

    a_.use();
    const auto card = createCard("Draft");
    ASSERT_TRUE(card && appendCard(board->id, *card));
    auto realmA = openSyncedRealm();
    int notesOnA = 0;
    auto cardsOnA = realmA->objects<Card>();
    auto tokenA = cardsOnA.observe([&](const store::CollectionChange&) { ++notesOnA; });
    // The poll switches to B each time, because fetchCard reads whichever machine is current.
    ASSERT_TRUE(corvtest::waitUntil([&] {
        b_.use();
        return fetchCard(card->id).has_value();
    }));
    b_.use();
    ASSERT_TRUE(updateCard(card->id, [](Card& edited) { edited.title = "Final"; }));
    // Polls on A until B's rename shows. By then A's observer must have been called at least
    // twice, so the remote change reached A as a notification.
    ASSERT_TRUE(corvtest::waitUntil([&] {
        a_.use();
        return fetchCard(card->id)->title == "Final";
    }));
    EXPECT_GE(notesOnA, 2) << "the rename reached A without a notification";
    EXPECT_TRUE(allSynced({&a_, &b_}));
    EXPECT_EQ(b_.records(), serverRecords());
    EXPECT_EQ(a_.records(), serverRecords());
}

TEST_F(SyncReplicationTest, DeletionWinsOverAnOfflineEdit) {
    a_.use();
    const auto board = createBoard("Acme");
    const auto card = createCard("Draft");
    ASSERT_TRUE(board && card && appendCard(board->id, *card));
    ASSERT_TRUE(allSynced({&a_, &b_}));

    // With B suspended, A's deletion is pushed and acknowledged first. B's two offline edits of
    // the same card are sent after it, and afterwards the card has to be gone on both machines and
    // the board's list empty.
    b_.session()->suspend();
    a_.use();
    ASSERT_TRUE(deleteCard(card->id));
    ASSERT_TRUE(a_.waitUntilSynced(server_));
    b_.use();
    ASSERT_TRUE(updateCard(card->id, [](Card& edited) { edited.title = "edited offline"; }));
    ASSERT_TRUE(updateCard(card->id, [](Card& edited) { edited.memo = "and a memo"; }));
    b_.session()->resume();
    ASSERT_TRUE(allSynced({&a_, &b_}));

    for (SyncDevice* device : {&a_, &b_}) {
        device->use();
        EXPECT_FALSE(fetchCard(card->id));
        EXPECT_EQ(fetchBoard(board->id)->cards.size(), 0u);
    }
    EXPECT_EQ(a_.records(), serverRecords());
    EXPECT_EQ(b_.records(), serverRecords());
}

TEST_F(SyncReplicationTest, AcknowledgedChangesSurviveAServerCrashAndClientsResume) {
    a_.session()->suspend();
    a_.use();
    std::vector<QString> ids;
    // A is suspended while 2500 boards are made, so they all queue as local changesets. The
    // resumed push can then be interrupted part-way; the check after the kill fails the test if
    // everything had already gone out.
    for (int i = 0; i < 2500; ++i)
        ids.push_back(createBoard(QStringLiteral("board %1").arg(i))->id);
    std::map<qint64, QString> idBySeq; // each createBoard is one local changeset
    auto realmA = openSyncedRealm();
    // localChangesetsAfter(0) lists every pending changeset in order, so the i-th seq pairs with
    // the i-th board id.
    const auto pending = realmA->localChangesetsAfter(0).value();
    ASSERT_EQ(pending.size(), ids.size());
    for (std::size_t i = 0; i < pending.size(); ++i)
        idBySeq[pending[i].seq] = ids[i];

    a_.session()->resume();
    // The server is killed as soon as anything is acknowledged; the wait is up to 20000 ms.
    ASSERT_TRUE(corvtest::waitUntil([&] { return a_.session()->acknowledgedSeq() > 0; }, 20000));
    server_.kill();
    const qint64 acknowledged = a_.session()->acknowledgedSeq();
    ASSERT_LT(acknowledged, pending.back().seq) << "everything was pushed before the crash";

    const json afterCrash = serverRecords();
    // Each board whose seq is at or below the acknowledged seq has to be in the server's records
    // after the crash. Boards after that seq may or may not be there.
    for (const auto& [seq, id] : idBySeq) {
        if (seq <= acknowledged) {
            EXPECT_TRUE(afterCrash["Board"].contains(id.toStdString())) << "lost seq " << seq;
        }
    }
    a_.use();
    // This edit is made while the server is down and has to reach it after the restart, along with
    // every board that was not acknowledged.
    updateBoard(ids.front(),
                [](Board& edited) { edited.name = "changed while the server was down"; });

    ASSERT_TRUE(server_.start()) << server_.log().toStdString();
    ASSERT_TRUE(allSynced({&a_, &b_}));
    const json records = serverRecords();
    EXPECT_EQ(records["Board"].size(), ids.size());
    EXPECT_EQ(records["Board"][ids.front().toStdString()]["name"],
              "changed while the server was down");
    EXPECT_EQ(b_.records(), records);
}

TEST_F(SyncReplicationTest, LocalChangesWaitingForTheServerSurviveAClientRestart) {
    a_.session()->suspend();
    a_.use();
    const auto board = createBoard("written offline");
    ASSERT_TRUE(board);
    ASSERT_TRUE(updateBoard(board->id, [](Board& edited) { edited.name = "renamed offline"; }));
    // The program ends before it could reach the server, then starts again.
    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced({&a_, &b_}));
    b_.use();
    ASSERT_TRUE(fetchBoard(board->id));
    EXPECT_EQ(fetchBoard(board->id)->name, "renamed offline");
}

// A's append of X is stored and acknowledged, and B's append of Y, stored before it, reached A
// after A made X; A stops before X comes back from the server. Running again, A takes X's return
// as the server's order and ends with the server's list.
TEST_F(SyncReplicationTest, AListKeepsTheServersOrderWhenARestartCameBeforeAnEcho) {
    a_.use();
    const auto board = createBoard("Acme");
    const auto x = createCard("X");
    const auto y = createCard("Y");
    ASSERT_TRUE(board && x && y);
    ASSERT_TRUE(allSynced({&a_, &b_}));
    const QString path = a_.session()->localPath();
    a_.session()->suspend();
    ASSERT_TRUE(appendCard(board->id, *x));
    b_.use();
    ASSERT_TRUE(appendCard(board->id, *y));
    ASSERT_TRUE(b_.waitUntilSynced(server_));

    // A's session pushes X, applies Y and takes X's acknowledgement, then the program ends (as
    // it would, done on a copy of A's database while no session runs).
    syncclient::SyncManager::shared().endAll();
    // The copy is edited while no session runs and then copied back over A's database, as a
    // session's own run would have left it.
    QTemporaryDir copies;
    const QString copy = copies.filePath("a.sqlite");
    ASSERT_TRUE(synctest::copyDatabase(path, copy));
    {
        auto realm = store::Realm::open({copy, {&Board::schema(), &Card::schema()}});
        ASSERT_TRUE(realm);
        // Reads the state a session pushes from: the client id, the server version reached so far,
        // the text of the seen changesets, and the pending local changesets.
        const auto client = realm->syncMeta("client_id");
        const auto reached = realm->syncMeta("server_version");
        const auto seenText = realm->syncMeta("seen_changesets");
        const auto pending = realm->localChangesetsAfter(0);
        ASSERT_TRUE(client && *client && reached && *reached && seenText && pending);
        // The push body carries every pending changeset, seq with ops, under A's client id.
        json push{{"client", **client}, {"changesets", json::array()}};
        for (const store::Changeset& changeset : *pending)
            push["changesets"].push_back({{"seq", changeset.seq}, {"ops", changeset.ops}});
        synctest::ProtocolClient protocol(server_.port(), server_.caFile().toStdString());
        const std::string token =
            protocol.session("pat@example.com", "uid-pat", false)["access_token"];
        // The page of changes after the reached version is fetched before the push, so it holds
        // B's Y but not A's X.
        const auto page =
            protocol.get("/realms/~/ZiZov/changes?after=" + **reached + "&wait=0", token);
        const auto pushed = protocol.post("/realms/~/ZiZov/push", push, token);
        ASSERT_EQ(page.status, 200);
        ASSERT_EQ(pushed.status, 200);
        // Each fetched changeset is noted in the seen set by client and seq. The new server
        // version and the seen text are stored together with the applied ops.
        auto seen = syncclient::SeenChangesets::read(*seenText, std::stoll(**reached));
        json ops = json::array();
        for (const json& changeset : page.body["changesets"]) {
            seen.note(changeset["client"], changeset["seq"]);
            for (const json& op : changeset["ops"])
                ops.push_back(op);
        }
        ASSERT_TRUE(realm->applyRemote(
            ops, {{"server_version", std::to_string(page.body["version"].get<qint64>())},
                  {"seen_changesets", seen.text()}}));
        // Dropping the pending changesets up to the acknowledged seq leaves X acknowledged locally
        // while its return from the server is still to come.
        ASSERT_TRUE(realm->discardLocalChangesetsUpTo(pushed.body["acked"].get<qint64>()));
    }
    ASSERT_TRUE(synctest::copyDatabase(copy, path));

    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced({&a_, &b_}));
    const json records = serverRecords();
    // Y reached the server first, so it comes before X in the final list, and A has to agree.
    EXPECT_EQ(records["Board"][board->id.toStdString()]["cards"],
              json::array({y->id.toStdString(), x->id.toStdString()}));
    EXPECT_EQ(a_.records(), records);
}

// A seeded random sequence of the data-access functions on three machines
// that go offline and back; afterwards every machine holds the server's
// records, and no acknowledged record is missing.
TEST_F(SyncReplicationTest, RandomEditsWithOfflinePeriodsConverge) {
    SyncDevice c;
    // A third machine logs in to the existing account without registering.
    ASSERT_EQ(c.logIn(server_, "pat@example.com", "uid-pat", false), std::nullopt);
    ASSERT_TRUE(c.connect());
    std::vector<SyncDevice*> devices{&a_, &b_, &c};

    // CORV_SYNC_SEED fixes the seed for a rerun. Otherwise a fresh seed is drawn, and SCOPED_TRACE
    // prints it with every failure.
    const char* fixedSeed = std::getenv("CORV_SYNC_SEED");
    const quint32 seed = fixedSeed ? quint32(std::strtoul(fixedSeed, nullptr, 10))
                                   : QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed) +
                 " (rerun with CORV_SYNC_SEED=" + std::to_string(seed) + ")");
    QRandomGenerator random(seed);

    std::set<QString> created;
    std::set<QString> deleted;
    // Picks a random key of cls from a snapshot, or returns an empty string when the class is
    // absent or empty. The branches below use that empty string to fall through.
    const auto pick = [&](const json& records, const char* cls) -> QString {
        if (!records.contains(cls) || records[cls].empty())
            return {};
        auto it = records[cls].begin();
        std::advance(it, random.bounded(int(records[cls].size())));
        return QString::fromStdString(it.key());
    };

    // Each choice below 100 selects an action. Below 8 toggles the session, 8 to 19 creates a
    // board, 20 to 39 creates a card and appends it to a board if there is one, 40 to 44 deletes a
    // board with its listed cards, 45 to 51 deletes a card, 52 to 59 edits a board, and the rest
    // edits a card. A branch that lacks an id falls to the next one, so 42 with no boards deletes
    // a card.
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
        // Ids are picked from the chosen machine's own records, so they can be stale compared with
        // the server.
        const QString boardId = pick(records, "Board");
        const QString cardId = pick(records, "Card");
        const QString text = QStringLiteral("text %1").arg(step);
        if (choice < 20) {
            if (auto board = createBoard(text))
                created.insert(board->id);
        } else if (choice < 40) {
            auto card = createCard(text);
            ASSERT_TRUE(card);
            created.insert(card->id);
            if (!boardId.isEmpty())
                appendCard(boardId, *card);
        } else if (choice < 45 && !boardId.isEmpty()) {
            // The cards listed on a deleted board go into deleted as well, so the lost-record
            // check at the end skips them.
            for (const auto& card :
                 records["Board"][boardId.toStdString()].value("cards", json::array()))
                deleted.insert(QString::fromStdString(card.get<std::string>()));
            deleted.insert(boardId);
            deleteBoard(boardId);
        } else if (choice < 52 && !cardId.isEmpty()) {
            deleted.insert(cardId);
            deleteCard(cardId);
        } else if (choice < 60 && !boardId.isEmpty()) {
            const bool rename = random.bounded(2) == 1;
            const qint64 index = random.bounded(50);
            updateBoard(boardId, [&](Board& board) {
                if (rename)
                    board.name = text;
                else
                    board.index = index;
            });
        } else if (!cardId.isEmpty()) {
            // field picks one of six card fields; index, done and due are drawn even when another
            // field is the one written.
            const int field = random.bounded(6);
            const qint64 index = random.bounded(50);
            const bool done = random.bounded(2) == 1;
            const std::optional<QDateTime> due =
                random.bounded(3) == 0 ? std::nullopt
                                       : std::optional(QDateTime::fromMSecsSinceEpoch(
                                             1700000000000LL + random.bounded(100000) * 1000LL));
            updateCard(cardId, [&](Card& card) {
                switch (field) {
                case 0:
                    card.title = text;
                    break;
                case 1:
                    card.index = index;
                    break;
                case 2:
                    card.done = done;
                    break;
                case 3:
                    card.memo = text;
                    break;
                case 4:
                    card.link = "file:///Users/pat/Dropbox/" + text + "/";
                    break;
                default:
                    card.due = due;
                }
            });
        }
        // About one step in four spins the event loop for 0 to 14 ms, so sync traffic interleaves
        // with the edits.
        if (random.bounded(4) == 0)
            corvtest::spin(random.bounded(15));
    }

    // allSynced needs every session online.
    for (SyncDevice* device : devices) {
        if (device->session()->isSuspended())
            device->session()->resume();
    }
    ASSERT_TRUE(allSynced(devices));
    const json records = serverRecords();
    for (SyncDevice* device : devices)
        EXPECT_EQ(device->records(), records);
    // Every created id that was never deleted has to be on the server as a board or as a card.
    for (const QString& id : created) {
        if (deleted.count(id))
            continue;
        EXPECT_TRUE(records.value("Board", json::object()).contains(id.toStdString()) ||
                    records.value("Card", json::object()).contains(id.toStdString()))
            << "record " << id.toStdString() << " was lost";
    }
}

} // namespace
