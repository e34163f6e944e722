// The local changes of a damaged file that had not been discarded are read back, as far as
// SQLite can still read them, into the new file that takes its place.
#include "StoreDamage.h"
#include "TestRecords.h"
#include "TestSupport.h"

#include <store/Changeset.h>
#include <store/SyncMeta.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

QString title(int i) {
    return QStringLiteral("T-%1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(300, QLatin1Char('x'));
}

// Overwrites the page of the main file that holds `needle`, as a failing disk would.
bool damagePageHolding(const QString& path, const QByteArray& needle) {
    const bool checkpointed = corvtest::execSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    QFile file(path);
    if (!checkpointed || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(needle);
    const qsizetype pageSize = 4096;
    if (at < 0 || !file.seek(at / pageSize * pageSize))
        return false;
    return file.write(QByteArray(int(pageSize), '\x5a')) == pageSize;
}

// A store of 300 books written one per commit, the first 50 of them discarded as acknowledged,
// with the sync client id "client-a".
void writeLibrary(const store::Configuration& config) {
    store::Result<store::Realm> realm = store::Realm::open(config);
    ASSERT_TRUE(realm);
    for (int i = 1; i <= 300; ++i) {
        Book book = makeBook(QStringLiteral("b%1").arg(i), title(i));
        ASSERT_TRUE(realm->write([&] { return realm->add(book); }));
    }
    ASSERT_TRUE(realm->discardLocalChangesetsUpTo(50)); // these reached the server
    ASSERT_TRUE(realm->applyRemote(json::array(), {{store::syncmeta::clientId, "client-a"}}));
}

// The changesets recovered into a new file in place of `config`'s damaged one.
json recoveredChanges(const store::Configuration& config) {
    store::Result<store::Realm> fresh = store::Realm::open(config);
    if (!fresh)
        return nullptr;
    return json::parse(
        fresh->syncMeta(store::syncmeta::recoveredChanges).value_or(std::nullopt).value_or(""),
        nullptr, false);
}

std::vector<qint64> seqsOf(const json& recovered) {
    std::vector<qint64> seqs;
    if (recovered.is_array())
        for (const json& changeset : recovered)
            seqs.push_back(changeset.value("seq", qint64(0)));
    return seqs;
}

TEST(SalvageTest, TheNewFileTakesTheDamagedFilesUnsentChangesAroundADamagedPage) {
    corvtest::ScratchDir dir;
    store::Configuration config = libraryConfig(dir.file("library.db"));
    config.ownConnection = true;
    ASSERT_NO_FATAL_FAILURE(writeLibrary(config));
    ASSERT_TRUE(damagePageHolding(config.path, "\"title\":\"T-0150 "));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store::Realm::open(config)); // found damaged and moved aside

    store::Result<store::Realm> fresh = store::Realm::open(config);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->objects<Book>().count(), 0u);
    EXPECT_EQ(fresh->isRestoring().value_or(false), true);
    const json recovered =
        json::parse(fresh->syncMeta(store::syncmeta::recoveredChanges).value().value_or(""));
    std::vector<qint64> seqs;
    for (const json& changeset : recovered) {
        seqs.push_back(changeset["seq"].get<qint64>());
        EXPECT_EQ(changeset["ops"][0]["op"], "create");
        EXPECT_EQ(changeset["client"], "client-a"); // the id the server knows them under
    }
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(seqs.front(), 51);
    EXPECT_EQ(seqs.back(), 300); // past the damaged page too
    EXPECT_EQ(std::count(seqs.begin(), seqs.end(), 150), 0);
    EXPECT_GT(seqs.size(), 200u);
    EXPECT_LT(seqs.size(), 250u);
    EXPECT_NE(log.find("were recovered"), std::string::npos) << log;

    // Each damaged file is read once: a later new file does not take the same changes again.
    fresh = store::Failure{QStringLiteral("closed")};
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(config.path + suffix);
    store::Result<store::Realm> later = store::Realm::open(config);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->isRestoring().value_or(true), false);
    EXPECT_FALSE(later->syncMeta(store::syncmeta::recoveredChanges).value());
}

// Files named like damaged ones that this store did not move aside (an earlier version did, or a
// user copied one there) may hold changes of long ago: they are neither replayed nor removed.
TEST(SalvageTest, FilesThisStoreDidNotMoveAsideAreLeftAlone) {
    corvtest::ScratchDir dir;
    store::Configuration old = libraryConfig(dir.file("library.db.corrupt-20250102-030405"));
    old.ownConnection = true;
    ASSERT_NO_FATAL_FAILURE(writeLibrary(old));

    store::Configuration config = libraryConfig(dir.file("library.db"));
    config.ownConnection = true;
    store::Result<store::Realm> fresh = store::Realm::open(config);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->isRestoring().value_or(true), false);
    EXPECT_FALSE(fresh->syncMeta(store::syncmeta::recoveredChanges).value_or(std::nullopt));
    EXPECT_TRUE(QFile::exists(old.path));
}

// A damaged file whose numbers jump far ahead: the salvage reads what is there and ends, instead
// of trying every number up to the highest.
TEST(SalvageTest, ASalvageEndsWhateverTheNumbersInTheDamagedFile) {
    corvtest::ScratchDir dir;
    store::Configuration config = libraryConfig(dir.file("library.db"));
    config.ownConnection = true;
    ASSERT_NO_FATAL_FAILURE(writeLibrary(config));
    constexpr qint64 far = qint64(1) << 62;
    ASSERT_TRUE(corvtest::execSql(config.path, "INSERT INTO _history (seq, changeset) SELECT "
                                               "4611686018427387904, changeset FROM _history "
                                               "WHERE seq = 300"));
    ASSERT_TRUE(damagePageHolding(config.path, "\"title\":\"T-0150 "));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store::Realm::open(config));
    const json recovered = recoveredChanges(config);
    testing::internal::GetCapturedStderr();
    const std::vector<qint64> seqs = seqsOf(recovered);
    ASSERT_GT(seqs.size(), 200u);
    EXPECT_EQ(seqs.front(), 51);
    EXPECT_EQ(seqs[seqs.size() - 2], 300);
    EXPECT_EQ(seqs.back(), far);
}

} // namespace
