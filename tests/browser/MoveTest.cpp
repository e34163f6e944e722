/*
 * Tests moveItem, moveItemReplacing and movesOntoItself. The coverage is a table of moves inside
 * one temporary tree, symbolic links that stand for the item they name, and moves across two file
 * systems, including copies made to fail by a file size limit. Each test checks the result, a
 * MoveOutcome or an error kind, and then re-reads the whole tree. A failed or skipped move must
 * therefore leave every byte as it was, and a failed replacement must leave the old target
 * restored.
 */
#include "Browser/FileOperations.h"
#include "FileTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <variant>

#include <gtest/gtest.h>

namespace {

using namespace browserfs;
using browsertest::FileTree;
using browsertest::readTree;
using browsertest::withMove;
using browsertest::withoutPart;
using browsertest::writeTree;

// Outside the shown folder "in": what is dropped; inside it: the items and a sub-folder.
const FileTree startTree = {
    {"out/", {}},
    {"out/my notes.txt", "new notes"},
    {"out/a%41 #?\u00e9.txt", "odd name"},
    {"out/Photos/", {}},
    {"out/Photos/p.jpg", "new photo"},
    {"in/", {}},
    {"in/my notes.txt", "old notes"},
    {"in/keep.txt", "keep"},
    {"in/Photos/", {}},
    {"in/Photos/old.jpg", "old photo"},
    {"in/Sub/", {}},
    {"in/Sub/deep/", {}},
    {"in/Sub/deep/d.txt", "deep"},
    {"in/Sub/Sub/", {}},
    {"in/Sub/Sub/inner.txt", "inner"},
};

// source and target are relative to the scratch folder, and target is the item's full new path
// rather than the folder it goes into. outcome holds either the expected MoveOutcome or the
// expected error kind.
struct MoveCase {
    const char* name;
    const char* source;
    const char* target;
    bool replacing;
    std::variant<MoveOutcome, FileErrorKind> outcome;
    FileTree after;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << c.name;
}

class Moves : public ::testing::TestWithParam<MoveCase> {};

// Runs either form of move once. A failure must carry the expected kind and a non-empty message,
// and a success must carry the expected MoveOutcome.
TEST_P(Moves, MoveOnlyWhatTheyName) {
    const MoveCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTree(dir.path(), startTree);

    const QString source = dir.filePath(c.source);
    const QString target = dir.filePath(c.target);
    const FileResult<MoveOutcome> moved =
        c.replacing ? moveItemReplacing(source, target) : moveItem(source, target);
    if (std::holds_alternative<MoveOutcome>(c.outcome)) {
        ASSERT_TRUE(moved) << moved.error().text.toStdString();
        EXPECT_EQ(moved.value(), std::get<MoveOutcome>(c.outcome));
    } else {
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().kind, std::get<FileErrorKind>(c.outcome))
            << moved.error().text.toStdString();
        EXPECT_FALSE(moved.error().text.isEmpty());
    }
    const FileTree after = readTree(dir.path());
    EXPECT_EQ(after, c.after) << "found:\n" << browsertest::describe(after);
}

// A row that must leave startTree intact even when its outcome is a success such as
// skippedSameItem.
MoveCase unchanged(const char* name, const char* source, const char* target, bool replacing,
                   std::variant<MoveOutcome, FileErrorKind> outcome) {
    return {name, source, target, replacing, outcome, startTree};
}

FileTree replaced(const QString& source, const QString& target) {
    return withMove(withoutPart(startTree, target), source, target);
}

// FolderOntoItsOwnRow and FolderBelowItself target a path inside the moved folder, so they must
// fail as intoItself. AlreadyInTheFolder moves an item onto its own path and reports
// skippedSameItem rather than an error. ReplaceWhatHoldsTheMovedItem must refuse, because
// replacing in/Sub would remove the source in/Sub/Sub itself. ReplaceNothing shows that a
// replacing move to a free name is a plain move.
INSTANTIATE_TEST_SUITE_P(
    Table, Moves,
    ::testing::Values(
        MoveCase{"FileIntoFolderRow", "out/my notes.txt", "in/Sub/my notes.txt", false,
                 MoveOutcome::moved,
                 withMove(startTree, "out/my notes.txt", "in/Sub/my notes.txt")},
        MoveCase{"FolderIntoShownFolder", "out/Photos", "in/Sub/Photos", false, MoveOutcome::moved,
                 withMove(startTree, "out/Photos", "in/Sub/Photos")},
        MoveCase{"OddName", "out/a%41 #?\u00e9.txt", "in/a%41 #?\u00e9.txt", false,
                 MoveOutcome::moved,
                 withMove(startTree, "out/a%41 #?\u00e9.txt", "in/a%41 #?\u00e9.txt")},
        MoveCase{"UnderTheCopyName", "out/my notes.txt", "in/my notes-copy.txt", false,
                 MoveOutcome::moved,
                 withMove(startTree, "out/my notes.txt", "in/my notes-copy.txt")},
        unchanged("TakenName", "out/my notes.txt", "in/my notes.txt", false,
                  FileErrorKind::alreadyExists),
        unchanged("TakenFolderName", "out/Photos", "in/Photos", false,
                  FileErrorKind::alreadyExists),
        unchanged("AlreadyInTheFolder", "in/keep.txt", "in/keep.txt", false,
                  MoveOutcome::skippedSameItem),
        unchanged("FolderOntoItsOwnRow", "in/Sub", "in/Sub/Sub", false, FileErrorKind::intoItself),
        unchanged("FolderBelowItself", "in/Sub", "in/Sub/deep/Sub", false,
                  FileErrorKind::intoItself),
        unchanged("GoneSource", "out/gone.txt", "in/gone.txt", false, FileErrorKind::notFound),
        unchanged("GoneDestination", "out/my notes.txt", "in/gone/my notes.txt", false,
                  FileErrorKind::notFound),
        // Replace: the old item goes only once the new one is in.
        MoveCase{"ReplaceFile", "out/my notes.txt", "in/my notes.txt", true, MoveOutcome::moved,
                 replaced("out/my notes.txt", "in/my notes.txt")},
        MoveCase{"ReplaceFolder", "out/Photos", "in/Photos", true, MoveOutcome::moved,
                 replaced("out/Photos", "in/Photos")},
        MoveCase{"ReplaceNothing", "out/Photos", "in/Sub/Photos", true, MoveOutcome::moved,
                 withMove(startTree, "out/Photos", "in/Sub/Photos")},
        unchanged("ReplaceTheMovedItemItself", "in/keep.txt", "in/keep.txt", true,
                  MoveOutcome::skippedSameItem),
        unchanged("ReplaceWhatHoldsTheMovedItem", "in/Sub/Sub", "in/Sub", true,
                  FileErrorKind::intoItself),
        unchanged("ReplaceFolderOntoItsOwnRow", "in/Sub", "in/Sub/Sub", true,
                  FileErrorKind::intoItself)),
    [](const ::testing::TestParamInfo<MoveCase>& param) { return std::string(param.param.name); });

// A link stands for the item it names: moved onto that item (or onto what holds it, or what it
// holds), nothing moves, whether replacing or not, and every byte stays.
TEST(MoveLinks, ALinkIsNeverMovedOntoWhatItNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder of links is added beside startTree. readTree records each link's target text
    // without following it, so the comparison also shows that no link was resolved, rewritten or
    // moved by mistake.
    FileTree tree = startTree;
    tree["lnk/"] = {};
    tree["lnk/keep.txt"] = browsertest::link("../in/keep.txt");
    tree["lnk/Sub"] = browsertest::link(dir.filePath("in/Sub")); // absolute
    tree["lnk/deep"] = browsertest::link("../in/Sub/deep");      // a folder, relative
    tree["lnk/Photos"] = browsertest::link("../in/Photos/old.jpg");
    tree["lnk/chain.txt"] = browsertest::link("keep.txt"); // a link to the link
    writeTree(dir.path(), tree);
    // A link to the target, directly or through another link and with a relative or absolute
    // target alike, is skippedSameItem. A link to a folder that holds the target, or to a file the
    // target holds, is intoItself.
    const struct {
        const char* source;
        const char* target;
        std::variant<MoveOutcome, FileErrorKind> outcome;
    } cases[] = {
        {"lnk/keep.txt", "in/keep.txt", MoveOutcome::skippedSameItem},
        {"lnk/chain.txt", "in/keep.txt", MoveOutcome::skippedSameItem},
        {"lnk/Sub", "in/Sub", MoveOutcome::skippedSameItem},
        {"lnk/deep", "in/Sub/deep", MoveOutcome::skippedSameItem},
        {"lnk/Sub", "in/Sub/Sub", FileErrorKind::intoItself},    // the folder holds the target
        {"lnk/Photos", "in/Photos", FileErrorKind::intoItself},  // the target holds the file
        {"lnk/keep.txt", "in/Sub/keep.txt", MoveOutcome::moved}, // elsewhere: the link moves
    };
    for (const auto& c : cases) {
        // Both move forms must give the same result for every case.
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(c.source) + " → " + c.target +
                         (replacing ? " (replacing)" : ""));
            const QString source = dir.filePath(c.source);
            const QString target = dir.filePath(c.target);
            const FileResult<bool> ontoItself = movesOntoItself(source, target);
            ASSERT_TRUE(ontoItself);
            // movesOntoItself must be true for each case here that does not plainly move, whether
            // it is a skip or an error.
            EXPECT_EQ(ontoItself.value(),
                      !std::holds_alternative<MoveOutcome>(c.outcome) ||
                          std::get<MoveOutcome>(c.outcome) != MoveOutcome::moved);
            const FileResult<MoveOutcome> moved =
                replacing ? moveItemReplacing(source, target) : moveItem(source, target);
            if (std::holds_alternative<MoveOutcome>(c.outcome)) {
                ASSERT_TRUE(moved) << moved.error().text.toStdString();
                EXPECT_EQ(moved.value(), std::get<MoveOutcome>(c.outcome));
            } else {
                EXPECT_TRUE(moved.is(std::get<FileErrorKind>(c.outcome)));
            }
            // Only a real move changes the tree; skips and errors must leave it exactly as
            // written.
            const bool itMoved = moved && moved.value() == MoveOutcome::moved;
            EXPECT_EQ(readTree(dir.path()), itMoved ? withMove(tree, c.source, c.target) : tree)
                << "found:\n"
                << browsertest::describe(readTree(dir.path()));
            if (itMoved) {
                // Puts the link back so the next pass and the next case start from the same tree.
                ASSERT_TRUE(QFile::rename(target, source)); // back for the next case
            }
        }
    }
}

// Across file systems: a scratch folder on the build disk and one on /dev/shm (tmpfs).
class CrossFileSystemMove : public ::testing::Test {
protected:
    // The tests run only when /dev/shm is writable and lies on another device than the default
    // temporary folder. Only then can the move not be done as a single rename.
    void SetUp() override {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            GTEST_SKIP() << "no writable /dev/shm: the move across file systems is not tested";
        // QTemporaryDir replaces the XXXXXX with a unique suffix.
        shm.emplace(QStringLiteral("/dev/shm/corv-move-XXXXXX"));
        ASSERT_TRUE(shm->isValid());
        ASSERT_TRUE(disk.isValid());
        struct stat a, b;
        ASSERT_EQ(stat(QFile::encodeName(shm->path()).constData(), &a), 0);
        ASSERT_EQ(stat(QFile::encodeName(disk.path()).constData(), &b), 0);
        // The same st_dev means one file system, so the cross-device path would not be exercised.
        if (a.st_dev == b.st_dev)
            GTEST_SKIP() << "/dev/shm and the temporary folder share a file system";
    }

    // Writes beyond `bytes` fail (EFBIG) while the object lives: a target file system that
    // fills up halfway through the copy. Works for root too, unlike a read-only folder.
    struct FileSizeLimit {
        // Only the soft limit changes and the hard limit is kept. SIGXFSZ is ignored so that an
        // oversized write returns an error instead of ending the test process.
        explicit FileSizeLimit(rlim_t bytes) {
            getrlimit(RLIMIT_FSIZE, &saved);
            previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = saved;
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The limit is restored before the signal action, so no write can exceed it once the
        // previous action is back.
        ~FileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
        rlimit saved{};
        void (*previous)(int) = nullptr;
    };

    // shm is optional so SetUp can skip before creating it. disk is made with the fixture in the
    // default temporary location.
    std::optional<QTemporaryDir> shm;
    QTemporaryDir disk;
};

// 1 MiB, far above the 64 KiB limit used below, so copying it must fail partway.
const QByteArray big(1 << 20, 'b');

// A nested folder holding the 1 MiB file, and a single file, move across devices. Afterwards the
// source side must be empty and the destination must hold the same relative tree. The file keeps
// its modification time, so the copy must carry the time over.
TEST_F(CrossFileSystemMove, CopiesEverythingThenRemovesTheSource) {
    writeTree(shm->path(), {{"Photos/", {}},
                            {"Photos/p.jpg", "photo"},
                            {"Photos/sub/", {}},
                            {"Photos/sub/big.bin", big},
                            {"my notes.txt", "notes"}});
    const QDateTime modified = QFileInfo(shm->filePath("my notes.txt")).lastModified();
    const FileTree before = readTree(shm->path());

    for (const char* name : {"Photos", "my notes.txt"}) {
        const FileResult<MoveOutcome> moved = moveItem(shm->filePath(name), disk.filePath(name));
        ASSERT_TRUE(moved) << moved.error().text.toStdString();
        EXPECT_EQ(moved.value(), MoveOutcome::moved);
    }
    EXPECT_EQ(readTree(shm->path()), FileTree{});
    EXPECT_EQ(readTree(disk.path()), before);
    EXPECT_EQ(QFileInfo(disk.filePath("my notes.txt")).lastModified(), modified);
}

// A taken name, whether a file or a folder, must be refused with alreadyExists, and neither side
// may change, so folders are never merged.
TEST_F(CrossFileSystemMove, TakenNameKeepsBothUntouched) {
    writeTree(shm->path(), {{"Photos/", {}}, {"Photos/new.jpg", "new"}, {"a.txt", "new a"}});
    writeTree(disk.path(), {{"Photos/", {}}, {"Photos/old.jpg", "old"}, {"a.txt", "old a"}});
    const FileTree shmBefore = readTree(shm->path());
    const FileTree diskBefore = readTree(disk.path());

    for (const char* name : {"Photos", "a.txt"}) {
        const FileResult<MoveOutcome> moved = moveItem(shm->filePath(name), disk.filePath(name));
        EXPECT_TRUE(moved.is(FileErrorKind::alreadyExists)) << name;
    }
    EXPECT_EQ(readTree(shm->path()), shmBefore);
    EXPECT_EQ(readTree(disk.path()), diskBefore);
}

// The folder places small files around a big one, so part of it may already be copied when a write
// fails. big.bin fails on its own. Both must report a text containing "too large", leave no
// partial item at the target and keep the source whole.
TEST_F(CrossFileSystemMove, FailingHalfwayLeavesSourceWholeAndNoPartialTarget) {
    writeTree(shm->path(), {{"Photos/", {}},
                            {"Photos/a-small.jpg", "small"},
                            {"Photos/b-big.bin", big},
                            {"Photos/c-small.jpg", "small too"},
                            {"big.bin", big}});
    writeTree(disk.path(), {{"keep.txt", "keep"}});
    const FileTree shmBefore = readTree(shm->path());
    const FileTree diskBefore = readTree(disk.path());
    {
        // The limit lasts only for this block, so the tree reads and later tests run without it.
        FileSizeLimit full(64 * 1024);
        for (const char* name : {"Photos", "big.bin"}) {
            const FileResult<MoveOutcome> moved =
                moveItem(shm->filePath(name), disk.filePath(name));
            ASSERT_FALSE(moved) << name;
            EXPECT_TRUE(moved.error().text.contains("too large"))
                << moved.error().text.toStdString();
        }
    }
    EXPECT_EQ(readTree(shm->path()), shmBefore);
    EXPECT_EQ(readTree(disk.path()), diskBefore);
}

// A replacement whose copy fails must leave the old report.bin with its old bytes and no extra
// entry, hidden ones included. Once the limit is gone, the same call must succeed and leave only
// the new content.
TEST_F(CrossFileSystemMove, FailedReplacementPutsTheOldItemBack) {
    writeTree(shm->path(), {{"report.bin", big}});
    writeTree(disk.path(), {{"report.bin", "the old report"}, {"other.txt", "other"}});
    const FileTree shmBefore = readTree(shm->path());
    const FileTree diskBefore = readTree(disk.path());
    {
        FileSizeLimit full(64 * 1024);
        const FileResult<MoveOutcome> moved =
            moveItemReplacing(shm->filePath("report.bin"), disk.filePath("report.bin"));
        ASSERT_FALSE(moved);
    }
    EXPECT_EQ(readTree(shm->path()), shmBefore);
    // The restored original, and no item left aside (the tree holds hidden names too).
    EXPECT_EQ(readTree(disk.path()), diskBefore);

    const FileResult<MoveOutcome> moved =
        moveItemReplacing(shm->filePath("report.bin"), disk.filePath("report.bin"));
    ASSERT_TRUE(moved) << moved.error().text.toStdString();
    EXPECT_EQ(readTree(disk.path()), (FileTree{{"report.bin", big}, {"other.txt", "other"}}));
    EXPECT_EQ(readTree(shm->path()), FileTree{});
}

} // namespace
