// File systems that cannot rename exclusively (renameat2 with RENAME_NOREPLACE gives EINVAL):
// this test binary wraps renameat2 at link time to behave so.
#include "Browser/FileOperations.h"
#include "FileTree.h"

#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include <gtest/gtest.h>

// With the linker's wrap option, references to __real_renameat2 resolve to the library's own
// renameat2, so the wrapper below can hand calls back to it.
extern "C" int __real_renameat2(int, const char*, int, const char*, unsigned int);

// Only calls that ask for RENAME_NOREPLACE fail, with EINVAL; every other flag combination reaches
// the real call, so the code under test still has a working plain rename to fall back on.
extern "C" int __wrap_renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
                                unsigned int flags) {
    if (flags & RENAME_NOREPLACE) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(oldDir, oldPath, newDir, newPath, flags);
}

namespace {

using namespace browserfs;
using browsertest::FileTree;
using browsertest::readTree;
using browsertest::withMove;

// Every test starts from this tree and compares readTree's result against it, or against it with
// moves applied through withMove.
const FileTree startTree = {{"a.txt", "alpha"},
                            {"b.txt", "beta"},
                            {"Photos/", {}},
                            {"Photos/p.jpg", "photo"},
                            {"Sub/", {}}};

class WithoutExclusiveRename : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        browsertest::writeTree(dir.path(), startTree);
    }
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Both a rename in place and a move into a subfolder must still succeed, leaving exactly the tree
// those two moves would give.
TEST_F(WithoutExclusiveRename, FilesAreLinkedThenUnlinked) {
    const FileResult<QString> renamed = renameItem(path("a.txt"), "c.txt");
    ASSERT_TRUE(renamed) << renamed.error().text.toStdString();
    const FileResult<MoveOutcome> moved = moveItem(path("b.txt"), path("Sub/b.txt"));
    ASSERT_TRUE(moved) << moved.error().text.toStdString();
    EXPECT_EQ(readTree(dir.path()),
              withMove(withMove(startTree, "a.txt", "c.txt"), "b.txt", "Sub/b.txt"));
}

// With the exclusive call refused, an existing target must still be reported as alreadyExists
// rather than overwritten, and nothing on disk may change.
TEST_F(WithoutExclusiveRename, TakenNamesAreStillNeverReplaced) {
    EXPECT_TRUE(renameItem(path("a.txt"), "b.txt").is(FileErrorKind::alreadyExists));
    EXPECT_TRUE(moveItem(path("a.txt"), path("b.txt")).is(FileErrorKind::alreadyExists));
    EXPECT_EQ(readTree(dir.path()), startTree);
}

// A folder rename cannot complete here: it must fail with the failed kind and a message naming the
// replacement risk, and it must leave the tree untouched.
TEST_F(WithoutExclusiveRename, FoldersFailWithAClearReason) {
    const FileResult<QString> renamed = renameItem(path("Photos"), "Pictures");
    ASSERT_TRUE(renamed.is(FileErrorKind::failed));
    EXPECT_TRUE(renamed.error().text.contains("without the risk of replacing"))
        << renamed.error().text.toStdString();
    EXPECT_EQ(readTree(dir.path()), startTree);
}

} // namespace
