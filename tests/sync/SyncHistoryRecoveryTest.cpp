// Two machines and one server whose histories stop agreeing: a machine's local database goes
// back to an earlier state (a restored backup, a lost -wal), or the server's data folder does.
// Every machine notices by itself, nothing acknowledged is lost, and all end equal.
#include "FileCopies.h"
#include "ProtocolClient.h"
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

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using nlohmann::json;
using synctest::appendCard;
using synctest::copyDatabase;
using synctest::copyFolder;
using synctest::createBoard;
using synctest::createCard;
using synctest::fetchBoard;
using synctest::SyncDevice;
using synctest::SyncServerProcess;
using synctest::updateBoard;
using synctest::updateCard;

namespace {

std::set<std::string> keys(const json& records, const char* cls) {
    std::set<std::string> out;
    const json ofClass = records.value(cls, json::object());
    for (const auto& [key, value] : ofClass.items())
        out.insert(key);
    return out;
}

// Takes the card off the board's list in one write; whether it was listed.
bool takeOffBoard(const QString& boardId, const QString& cardId) {
    bool removed = false;
    return updateBoard(boardId,
                       [&](Board& board) {
                           for (std::size_t i = 0; i < board.cards.size() && !removed; ++i)
                               if (board.cards[i].id == cardId)
                                   removed = static_cast<bool>(board.cards.remove(i));
                       }) &&
           removed;
}

class SyncHistoryRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(synctest::startWithTwoDevices(server_, a_, b_, "lee@example.com",
                                                              "uid-lee", &identity_));
        a_.use();
        board_ = createBoard("Acme");
        ASSERT_TRUE(board_);
        const auto card = createCard("Plan");
        ASSERT_TRUE(card && appendCard(board_->id, *card));
        ASSERT_TRUE(allSynced());
    }
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }

    bool allSynced() { return synctest::allSynced(server_, {&a_, &b_}); }
    // Copies the server's data folder, as a backup taken while it is stopped.
    void backUpServer() {
        server_.stop();
        ASSERT_TRUE(copyFolder(server_.dataDir(), serverBackup_.path()));
        ASSERT_TRUE(server_.start());
    }
    // The server's data folder goes back to the backup (the newer one is kept aside).
    void restoreServer() {
        server_.stop();
        ASSERT_TRUE(QDir().rename(server_.dataDir(), newerServerData_.filePath("data")));
        ASSERT_TRUE(copyFolder(serverBackup_.path(), server_.dataDir()));
        ASSERT_TRUE(server_.start());
    }
    // A copy of A's database as it stands (its session paused for the copy), to put back later;
    // empty when it could not be taken.
    QString copyOfA() {
        const QString copy = copies_.filePath("a.corvdb");
        a_.session()->suspend();
        const bool copied = copyDatabase(a_.session()->localPath(), copy);
        a_.session()->resume();
        return copied ? copy : QString();
    }
    std::string lastError(const SyncDevice& device) {
        const auto error = device.session()->lastError();
        return error ? error->description.toStdString() : std::string();
    }
    json serverRecords() { return synctest::serverRecords(server_, identity_); }
    // Both machines and the server hold the same records.
    void expectAllEqual() {
        const json records = serverRecords();
        EXPECT_EQ(a_.records(), records);
        EXPECT_EQ(b_.records(), records);
    }

    SyncServerProcess server_{synctest::servedSchemaArguments()};
    QTemporaryDir serverBackup_;
    QTemporaryDir copies_;
    QTemporaryDir newerServerData_{QDir::home().filePath("newer-XXXXXX")};
    SyncDevice a_;
    SyncDevice b_;
    QString identity_;
    std::optional<Board> board_;
};

TEST_F(SyncHistoryRecoveryTest, AMachineWhoseDatabaseWentBackLosesNothingAndEndsEqual) {
    struct Case {
        const char* name;
        // A change waits for the server when the backup is taken (it is uploaded later, so the
        // machine holds it again after the restore, as the server does).
        bool pendingAtBackup;
        // Changes made on the restored database before it reaches the server, under sequence
        // numbers that the server holds already with other content.
        bool changesAfterRestore;
    };
    const Case cases[] = {
        {"new changes reuse sequence numbers", false, true},
        {"the server acknowledges more than the machine ever made", true, false},
        {"both", true, true},
    };
    QTemporaryDir backups;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = a_.session()->localPath();
        if (c.pendingAtBackup) {
            a_.session()->suspend();
            a_.use();
            ASSERT_TRUE(createCard(QStringLiteral("waiting at the backup (%1)").arg(c.name)));
        }
        const QString backup = backups.filePath(QString::number(qHash(QString(c.name))));
        ASSERT_TRUE(copyDatabase(path, backup));
        a_.session()->resume();

        // Changes that the server stores and B receives, made after the backup.
        a_.use();
        const auto lost = createCard(QStringLiteral("made after the backup (%1)").arg(c.name));
        ASSERT_TRUE(lost && appendCard(board_->id, *lost));
        ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.index = 7; }));
        ASSERT_TRUE(allSynced());

        // A's program ends, its database goes back to the backup, and it starts again.
        syncclient::SyncManager::shared().endAll();
        ASSERT_TRUE(copyDatabase(backup, path));
        std::optional<Card> afterRestore;
        if (c.changesAfterRestore) {
            a_.use();
            afterRestore = createCard(QStringLiteral("made after the restore (%1)").arg(c.name));
            ASSERT_TRUE(afterRestore && appendCard(board_->id, *afterRestore));
            ASSERT_TRUE(updateBoard(board_->id, [&](Board& board) { board.name = c.name; }));
        }
        ASSERT_TRUE(a_.connect());
        ASSERT_TRUE(b_.connect());
        ASSERT_TRUE(allSynced()) << (a_.session()->lastError()
                                         ? a_.session()->lastError()->description.toStdString()
                                         : std::string());

        const json records = serverRecords();
        EXPECT_TRUE(keys(records, "Card").count(lost->id.toStdString()));
        EXPECT_EQ(records["Board"][board_->id.toStdString()]["index"], 7);
        if (afterRestore) {
            EXPECT_TRUE(keys(records, "Card").count(afterRestore->id.toStdString()));
            EXPECT_EQ(records["Board"][board_->id.toStdString()]["name"], c.name);
            const json cards = records["Board"][board_->id.toStdString()]["cards"];
            EXPECT_NE(std::find(cards.begin(), cards.end(), afterRestore->id.toStdString()),
                      cards.end());
        }
        expectAllEqual();
        EXPECT_GE(a_.session()->rebaseCount(), 1);
    }
}

// The change made after the backup took no effect on the server (B had deleted its record), so
// no pull shows it: only the server's memory of what it stored under that number tells.
TEST_F(SyncHistoryRecoveryTest, ASeqStoredWithoutEffectIsNotTakenForARetryOfOtherContent) {
    a_.use();
    const auto doomed = createCard("Doomed");
    ASSERT_TRUE(doomed && appendCard(board_->id, *doomed));
    ASSERT_TRUE(allSynced());
    const QString path = a_.session()->localPath();
    a_.session()->suspend();
    QTemporaryDir backups;
    const QString backup = backups.filePath("a.corvdb");
    ASSERT_TRUE(copyDatabase(path, backup));
    a_.use();
    ASSERT_TRUE(synctest::updateCard(doomed->id, [](Card& card) { card.title = "edited"; }));
    b_.use();
    ASSERT_TRUE(synctest::deleteCard(doomed->id));
    ASSERT_TRUE(b_.waitUntilSynced(server_));
    a_.session()->resume();
    ASSERT_TRUE(allSynced());

    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(backup, path));
    a_.use();
    const auto afterRestore = createCard("Made after the restore");
    ASSERT_TRUE(afterRestore);
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced());

    const json records = serverRecords();
    EXPECT_TRUE(keys(records, "Card").count(afterRestore->id.toStdString()));
    EXPECT_FALSE(keys(records, "Card").count(doomed->id.toStdString()));
    expectAllEqual();
    EXPECT_EQ(a_.session()->rebaseCount(), 1);
}

// A's database goes back to a copy holding change 5 unsent, after the server had stored it, B had
// overwritten its field and A had made change 6. A's pull shows 5 (A's own) and then 6 (not the
// one A's copy holds) before the answer to A's push comes: 5 is stored already, and uploading it
// again would undo B's later edit everywhere.
TEST_F(SyncHistoryRecoveryTest, AChangeTheServerStoredIsNotUploadedAgainOverALaterEdit) {
    const QString path = a_.session()->localPath();
    QTemporaryDir backups;
    const QString nothingPending = backups.filePath("nothing-pending.corvdb");
    const QString pending = backups.filePath("pending.corvdb");
    a_.session()->suspend();
    ASSERT_TRUE(copyDatabase(path, nothingPending));
    a_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's name"; }));
    ASSERT_TRUE(copyDatabase(path, pending));
    a_.session()->resume();
    ASSERT_TRUE(allSynced());
    b_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "B's name"; }));
    ASSERT_TRUE(allSynced());
    a_.use();
    ASSERT_TRUE(createCard("Made after B's edit"));
    ASSERT_TRUE(allSynced());

    // The order of the two answers is staged: A starts with nothing to push, so only its pull
    // goes out (held by the paused server), and its database holds change 5 unsent when the
    // pull's answer comes, as when that answer beats the push's.
    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(nothingPending, path));
    server_.pause();
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(copyDatabase(pending, path));
    server_.resume();
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced());

    EXPECT_EQ(serverRecords()["Board"][board_->id.toStdString()]["name"], "B's name");
    expectAllEqual();
    EXPECT_EQ(a_.session()->rebaseCount(), 1);
}

TEST_F(SyncHistoryRecoveryTest, AServerRestoredFromAnEarlierCopyIsBroughtBackByTheMachines) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());

    // After the backup: A adds a board and renames the first, B adds a card to it.
    a_.use();
    const auto added = createBoard("Added after the backup");
    ASSERT_TRUE(added);
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "Acme Ltd"; }));
    ASSERT_TRUE(allSynced());
    b_.use();
    const auto card = createCard("B's card");
    ASSERT_TRUE(card && appendCard(board_->id, *card));
    ASSERT_TRUE(allSynced());
    const json beforeRestore = serverRecords();

    const qint64 reached = a_.session()->downloadedVersion();
    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_LT(synctest::serverVersion(server_, identity_), reached); // the machines are ahead

    // A change made on B while the server is behind goes up too.
    b_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.index = 42; }));

    ASSERT_TRUE(allSynced()) << lastError(a_);
    json expected = beforeRestore;
    expected["Board"][board_->id.toStdString()]["index"] = 42;
    EXPECT_EQ(serverRecords(), expected);
    expectAllEqual();
}

// A deletes a board and B takes a card off a list after the server's backup; the server goes back
// to it. The machines' records had held both and no longer do: they were removed since, and stay
// removed everywhere.
TEST_F(SyncHistoryRecoveryTest, DeletionsAndListRemovalsMadeAfterTheServersBackupStay) {
    a_.use();
    const auto deleted = createBoard("Deleted after the backup");
    const auto taken = createCard("Taken off the list after the backup");
    ASSERT_TRUE(deleted && taken && appendCard(board_->id, *taken));
    ASSERT_TRUE(allSynced());
    ASSERT_NO_FATAL_FAILURE(backUpServer());

    ASSERT_TRUE(synctest::deleteBoard(deleted->id));
    ASSERT_TRUE(allSynced());
    b_.use();
    ASSERT_TRUE(takeOffBoard(board_->id, taken->id));
    ASSERT_TRUE(allSynced());

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(allSynced()) << lastError(a_);

    const json records = serverRecords();
    EXPECT_FALSE(keys(records, "Board").count(deleted->id.toStdString()));
    EXPECT_TRUE(keys(records, "Card").count(taken->id.toStdString()));
    EXPECT_EQ(records["Board"][board_->id.toStdString()]["cards"].size(), 1u);
    expectAllEqual();
}

// A card made and deleted after the server's backup: the copy the server goes back to never held
// it, but B, offline since before the deletion, still does. A recovers first and makes its
// deletion again; B, which notices the replaced history by A's next change, offers the card as
// missing on the server. A deleted it, so it stays deleted everywhere.
TEST_F(SyncHistoryRecoveryTest,
       ARecordDeletedAfterTheServersBackupStaysDeletedThoughAnotherHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    a_.use();
    const auto card = createCard("Made and deleted after the backup");
    ASSERT_TRUE(card);
    ASSERT_TRUE(allSynced());
    b_.session()->suspend();
    a_.use();
    ASSERT_TRUE(synctest::deleteCard(card->id));
    ASSERT_TRUE(a_.waitUntilSynced(server_));

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(corvtest::waitUntil([&] { return a_.session()->rebaseCount() >= 1; }, 20000));
    ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.index = 5; }));
    ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);
    b_.session()->resume();
    ASSERT_TRUE(allSynced()) << lastError(b_);

    EXPECT_FALSE(keys(serverRecords(), "Card").count(card->id.toStdString()));
    expectAllEqual();
}

// The same for a list entry: a card listed and taken off the list after the server's backup. B,
// offline since before the removal, still lists it; A's recovery takes it off again, so B's does
// not put it back.
TEST_F(SyncHistoryRecoveryTest,
       AListEntryRemovedAfterTheServersBackupStaysRemovedThoughAnotherHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    a_.use();
    const auto card = createCard("Listed and taken off after the backup");
    ASSERT_TRUE(card && appendCard(board_->id, *card));
    ASSERT_TRUE(allSynced());
    const qint64 reachedByB = b_.session()->downloadedVersion();
    b_.session()->suspend();
    a_.use();
    ASSERT_TRUE(takeOffBoard(board_->id, card->id));
    ASSERT_TRUE(a_.waitUntilSynced(server_));

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(corvtest::waitUntil([&] { return a_.session()->rebaseCount() >= 1; }, 20000));
    ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);
    // The server passes B's version, so that B finds the history under it replaced.
    for (int i = 0; synctest::serverVersion(server_, identity_) <= reachedByB; ++i) {
        ASSERT_TRUE(updateBoard(board_->id, [&](Board& board) { board.index = 5 + i; }));
        ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);
    }
    b_.session()->resume();
    ASSERT_TRUE(allSynced()) << lastError(b_);

    EXPECT_EQ(serverRecords()["Board"][board_->id.toStdString()]["cards"].size(), 1u);
    expectAllEqual();
}

// Machines recover from a restored server at once: each reads the server's history and uploads
// later what it lacked. A third machine ("C", its push sent directly) read the history before
// the card came back; B renamed the card meanwhile. C's upload of the card, as it held it, must
// not put the older title back over B's.
TEST_F(SyncHistoryRecoveryTest, AnEditAfterOneRecoveryOutlivesARecoveryThatReadTheHistoryBefore) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    a_.use();
    const auto card = createCard("Made after the backup");
    ASSERT_TRUE(card);
    ASSERT_TRUE(allSynced());

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    const std::int64_t readByC = synctest::serverVersion(server_, identity_);
    ASSERT_TRUE(allSynced()) << lastError(a_);
    const std::string pk = card->id.toStdString();
    const json heldByC = serverRecords()["Card"][pk];
    ASSERT_EQ(heldByC.value("title", ""), "Made after the backup");
    b_.use();
    ASSERT_TRUE(updateCard(card->id, [](Card& edited) { edited.title = "B's title"; }));
    ASSERT_TRUE(allSynced());

    synctest::ProtocolClient c(server_.port(), server_.caFile().toStdString());
    const std::string token = c.session("lee@example.com", "uid-lee", false)["access_token"];
    const json create{
        {"op", "create"}, {"class", "Card"}, {"pk", pk}, {"fields", heldByC}, {"as_of", readByC}};
    const json push{{"client", "machine-c"},
                    {"changesets", json::array({{{"seq", 1}, {"ops", json::array({create})}}})}};
    ASSERT_EQ(c.post("/realms/~/ZiZov/push", push, token).status, 200);
    ASSERT_TRUE(allSynced());

    EXPECT_EQ(serverRecords()["Card"][pk]["title"], "B's title");
    expectAllEqual();
}

// A's database goes back to a copy holding an unsent rename twice: the server, restored
// meanwhile, got the rename with A's first recovery (under A's new id); B renamed the board after
// that. A's second recovery starts anew from the same copy: the rename is one change, stored
// already, and B's later name stays.
TEST_F(SyncHistoryRecoveryTest, AChangeSentByOneRecoveryIsNotSentAgainFromTheSameCopy) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    a_.use();
    ASSERT_TRUE(createCard("Made after the server's backup"));
    ASSERT_TRUE(allSynced());
    const QString path = a_.session()->localPath();
    QTemporaryDir backups;
    const QString copy = backups.filePath("a.corvdb");
    a_.session()->suspend();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's name"; }));
    ASSERT_TRUE(copyDatabase(path, copy));

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    a_.session()->resume();
    ASSERT_TRUE(allSynced()) << lastError(a_);
    ASSERT_EQ(serverRecords()["Board"][board_->id.toStdString()]["name"], "A's name");
    b_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "B's name"; }));
    ASSERT_TRUE(allSynced());

    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(copy, path));
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced()) << lastError(a_);

    EXPECT_EQ(serverRecords()["Board"][board_->id.toStdString()]["name"], "B's name");
    expectAllEqual();
}

// A makes a board after the server's backup and renames it while B is offline; the server goes
// back. B recovers first and sends the board as it held it, with A's first name; A, recovering
// after, holds the newer name (its own): that goes up, though the server's name came from B.
TEST_F(SyncHistoryRecoveryTest, AValueAnotherRecoverySentAgainIsNotTakenForANewerWrite) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    a_.use();
    const auto board = createBoard("A's first name");
    ASSERT_TRUE(board);
    ASSERT_TRUE(allSynced());
    b_.session()->suspend();
    a_.use();
    ASSERT_TRUE(updateBoard(board->id, [](Board& renamed) { renamed.name = "A's second name"; }));
    ASSERT_TRUE(a_.waitUntilSynced(server_));
    a_.session()->suspend();

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    b_.session()->resume();
    ASSERT_TRUE(b_.waitUntilSynced(server_)) << lastError(b_);
    ASSERT_EQ(serverRecords()["Board"][board->id.toStdString()]["name"], "A's first name");
    a_.session()->resume();
    ASSERT_TRUE(allSynced()) << lastError(a_);

    EXPECT_EQ(serverRecords()["Board"][board->id.toStdString()]["name"], "A's second name");
    expectAllEqual();
}

// A's database goes back to a copy taken after its rename's echo came but before the answer to
// its push did: the rename is still waiting to go up, yet these records hold it as stored. B's
// later rename, which comes after it, shows on A.
TEST_F(SyncHistoryRecoveryTest, AChangeWhoseEchoACopyHoldsDoesNotHideLaterWrites) {
    a_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's name"; }));
    ASSERT_TRUE(allSynced());
    const QString path = a_.session()->localPath();
    QTemporaryDir backups;
    const QString copy = backups.filePath("a.corvdb");
    a_.session()->suspend();
    ASSERT_TRUE(copyDatabase(path, copy));
    // As before the push's answer: the rename not yet discarded.
    ASSERT_TRUE(corvtest::execSql(copy, "UPDATE _meta SET value = CAST(value AS INTEGER) - 1 "
                                        "WHERE key = 'discardedUpTo'"));
    b_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "B's name"; }));
    ASSERT_TRUE(b_.waitUntilSynced(server_));

    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(copy, path));
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced()) << lastError(a_);

    EXPECT_EQ(serverRecords()["Board"][board_->id.toStdString()]["name"], "B's name");
    expectAllEqual();
}

// B's database and the server go back to copies taken together; B makes a card under the numbers
// its lost cards had, which A had applied, and lists it. A never held the new card nor its place
// in the list: nobody removed either, so they stay, and A's cards come back.
TEST_F(SyncHistoryRecoveryTest, ARecordMadeUnderNumbersGivenAgainIsNotTakenForOneDeleted) {
    const QString path = b_.session()->localPath();
    b_.session()->suspend();
    QTemporaryDir backups;
    const QString backup = backups.filePath("b.corvdb");
    ASSERT_TRUE(copyDatabase(path, backup));
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    b_.session()->resume();
    b_.use();
    // More changes than B makes after the restore, so that A is ahead of the server.
    const auto lost1 = createCard("B's card lost with the backups");
    const auto lost2 = createCard("B's second card lost with the backups");
    const auto lost3 = createCard("B's third card lost with the backups");
    ASSERT_TRUE(lost1 && lost2 && lost3);
    ASSERT_TRUE(allSynced());

    syncclient::SyncManager::shared().endAll();
    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(copyDatabase(backup, path));
    b_.use();
    const auto card = createCard("B's card after the restore");
    ASSERT_TRUE(card && appendCard(board_->id, *card));
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(b_.waitUntilSynced(server_)) << lastError(b_);
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(allSynced()) << lastError(a_);

    const json records = serverRecords();
    const std::set<std::string> cards = keys(records, "Card");
    EXPECT_TRUE(cards.count(card->id.toStdString()));
    EXPECT_EQ(records["Board"][board_->id.toStdString()]["cards"].back(), card->id.toStdString());
    EXPECT_TRUE(cards.count(lost1->id.toStdString()));
    EXPECT_TRUE(cards.count(lost2->id.toStdString()));
    EXPECT_TRUE(cards.count(lost3->id.toStdString()));
    expectAllEqual();
}

// The server goes back to its backup and B's changes pass A's version again before A asks: A has
// nothing to upload and its version is not ahead of the server's, but the history under it is
// another one. A notices, and ends with what the others hold.
TEST_F(SyncHistoryRecoveryTest, AServerRestoredAndPassedAgainIsNoticedByAMachineWithNothingToSend) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    a_.use();
    const auto card = createCard("A's card after the backup");
    ASSERT_TRUE(card && appendCard(board_->id, *card));
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "Renamed by A"; }));
    ASSERT_TRUE(allSynced());
    a_.session()->suspend();
    const qint64 reached = a_.session()->downloadedVersion();

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    b_.use();
    for (int i = 0; synctest::serverVersion(server_, identity_) <= reached; ++i) {
        ASSERT_LT(i, 20);
        ASSERT_TRUE(createCard(QStringLiteral("B's card %1 after the restore").arg(i)));
        ASSERT_TRUE(b_.waitUntilSynced(server_)) << lastError(b_);
    }

    a_.session()->resume();
    ASSERT_TRUE(allSynced()) << lastError(a_);
    const json records = serverRecords();
    EXPECT_TRUE(keys(records, "Card").count(card->id.toStdString()));
    EXPECT_EQ(records["Board"][board_->id.toStdString()]["name"], "Renamed by A");
    expectAllEqual();
    EXPECT_EQ(a_.session()->rebaseCount(), 1);
}

// A renames the board twice; the server goes back and A's recovery sends the second name again,
// naming A's write. A's database then goes back to a copy from before both renames: its next
// write must not take the number of the first rename, or B, recovering with the second name,
// takes it for older than that one and brings the second name back over the third.
TEST_F(SyncHistoryRecoveryTest, ACopyThatWentBackGivesNoNumberOfTheStateItLostAgain) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    const QString path = a_.session()->localPath();
    const QString copy = copyOfA();
    ASSERT_FALSE(copy.isEmpty());
    a_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's first name"; }));
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's second name"; }));
    ASSERT_TRUE(allSynced());
    b_.session()->suspend();

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);
    ASSERT_EQ(serverRecords()["Board"][board_->id.toStdString()]["name"], "A's second name");
    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(copy, path));
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);
    a_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's third name"; }));
    ASSERT_TRUE(a_.waitUntilSynced(server_)) << lastError(a_);

    // B's version is the server's: it learns from its first pull that the history is another.
    ASSERT_TRUE(b_.connect());
    const std::string id = board_->id.toStdString();
    EXPECT_TRUE(corvtest::waitUntil(
        [&] { return b_.records()["Board"][id]["name"] == "A's third name"; }, 5000));
    ASSERT_TRUE(allSynced()) << lastError(b_);
    EXPECT_EQ(serverRecords()["Board"][id]["name"], "A's third name");
    expectAllEqual();
}

// A moves a card to the end of the list; a copy of its database is taken before the answer
// comes. B, which saw the move, takes the card off; the server goes back to its backup and B's
// recovery takes it off again. A's copy is put back and sends its move again: B's removal came
// after it, so the card stays off.
TEST_F(SyncHistoryRecoveryTest, AChangeSentAgainFromACopyPutBackDoesNotUndoALaterRemoval) {
    a_.use();
    const auto spare = createCard("Spare");
    ASSERT_TRUE(spare && appendCard(board_->id, *spare));
    ASSERT_TRUE(allSynced());
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    const QString path = a_.session()->localPath();
    QTemporaryDir backups;
    const QString copy = backups.filePath("a.corvdb");
    const QString plan = fetchBoard(board_->id)->cards.at(0).id;
    a_.session()->suspend();
    ASSERT_TRUE(appendCard(board_->id, *synctest::fetchCard(plan)));
    ASSERT_TRUE(copyDatabase(path, copy));
    a_.session()->resume();
    ASSERT_TRUE(allSynced());
    b_.use();
    ASSERT_TRUE(takeOffBoard(board_->id, plan));
    ASSERT_TRUE(allSynced());

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(allSynced()) << lastError(b_);
    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(copy, path));
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    ASSERT_TRUE(allSynced()) << lastError(a_);

    const json cards = serverRecords()["Board"][board_->id.toStdString()]["cards"];
    EXPECT_EQ(cards, json::array({spare->id.toStdString()}));
    expectAllEqual();
}

// A's database goes back to a copy. The state it went back from gave its next number to a name
// that B saw; the server went back to its backup, and both recoveries (A's under a new id) sent
// that name again. A's new name, made under the copy at once, is a new change, not that one: it
// stays.
TEST_F(SyncHistoryRecoveryTest, ANewChangeOfACopyPutBackIsNotTakenForTheOneItsLaterStateMade) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    const QString path = a_.session()->localPath();
    const QString copy = copyOfA();
    ASSERT_FALSE(copy.isEmpty());
    a_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's lost name"; }));
    ASSERT_TRUE(allSynced());

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    ASSERT_TRUE(allSynced()) << lastError(a_);
    const std::string id = board_->id.toStdString();
    ASSERT_EQ(serverRecords()["Board"][id]["name"], "A's lost name");
    syncclient::SyncManager::shared().endAll();
    ASSERT_TRUE(copyDatabase(copy, path));
    ASSERT_TRUE(a_.connect());
    ASSERT_TRUE(b_.connect());
    a_.use();
    ASSERT_TRUE(updateBoard(board_->id, [](Board& board) { board.name = "A's new name"; }));
    ASSERT_TRUE(allSynced()) << lastError(a_);

    EXPECT_EQ(serverRecords()["Board"][id]["name"], "A's new name");
    expectAllEqual();
    // The numbers A gave, kept beside its database, are A's alone to read.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    ASSERT_TRUE(QFile::exists(path + ".numbers"));
    EXPECT_FALSE(QFile(path + ".numbers").permissions() & others);
}

// The server goes back to its backup and B's changes bring it to exactly A's version: A, with
// nothing to upload and waiting for changes after that version, learns at once that the history
// under it is another one, not when its wait runs out.
TEST_F(SyncHistoryRecoveryTest, AServerRestoredToTheSameVersionIsNoticedWithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(backUpServer());
    b_.session()->suspend();
    a_.use();
    const auto card = createCard("A's card after the backup");
    ASSERT_TRUE(card && appendCard(board_->id, *card));
    ASSERT_TRUE(a_.waitUntilSynced(server_));
    a_.session()->suspend();
    const qint64 reached = a_.session()->downloadedVersion();

    ASSERT_NO_FATAL_FAILURE(restoreServer());
    b_.session()->resume();
    b_.use();
    std::optional<Card> last;
    for (int i = 0; synctest::serverVersion(server_, identity_) < reached; ++i) {
        ASSERT_LT(i, 20);
        last = createCard(QStringLiteral("B's card %1 after the restore").arg(i));
        ASSERT_TRUE(last);
        ASSERT_TRUE(b_.waitUntilSynced(server_)) << lastError(b_);
    }
    ASSERT_EQ(synctest::serverVersion(server_, identity_), reached);

    a_.session()->resume();
    // Well within the longest wait of a pull.
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return keys(a_.records(), "Card").count(last->id.toStdString()) > 0; }, 5000))
        << lastError(a_);
    ASSERT_TRUE(allSynced()) << lastError(a_);
    EXPECT_TRUE(keys(serverRecords(), "Card").count(card->id.toStdString()));
    expectAllEqual();
}

} // namespace
