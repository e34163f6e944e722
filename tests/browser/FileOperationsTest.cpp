/*
 * Table-driven tests for the browserfs operations removeItem, duplicateItem, makeFolder and
 * renameItem. Each case runs one operation against a fresh temporary copy of startTree, then
 * compares the reported outcome and the whole re-read tree with what the case expects. The
 * expected trees are built from startTree with the FileTree helpers withCopy, withMove and
 * withoutPart. Factories such as duplicates, renames and failsUnchanged fill in the common row
 * shapes, and failsUnchanged also requires that a failing operation leaves every byte untouched.
 */
#include "Browser/FileOperations.h"
#include "FileTree.h"

#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace browserfs;
using browsertest::FileTree;
using browsertest::withCopy;
using browsertest::withMove;
using browsertest::withoutPart;

// Shared starting contents for every case. report-copy.pdf already holds report.pdf's copy name
// and Taken-copy holds Taken's, so those duplications must collide. a.txt.txt, x.txtfile.txt,
// archive.tar.gz and Photos.2019 test where the -copy suffix lands.
const FileTree startTree = {
    {"a.txt", "alpha"},
    {"a.txt.txt", "double extension"},
    {"x.txtfile.txt", "inner extension"},
    {"archive.tar.gz", "gzip bytes"},
    {"Makefile", "all:\n"},
    {"report.pdf", "report"},
    {"report-copy.pdf", "an older copy"},
    {"Photos/", {}},
    {"Photos/p1.jpg", "photo one"},
    {"Photos/sub/", {}},
    {"Photos/sub/p2.jpg", "photo two"},
    {"Photos.2019/", {}},
    {"Photos.2019/y.jpg", "why"},
    {"Taken/", {}},
    {"Taken/t.txt", "taken"},
    {"Taken-copy/", {}},
    {"Taken-copy/other.txt", "someone else's"},
};

// What an operation reports: nothing for success, else the kind of its error.
using Outcome = std::optional<FileErrorKind>;

// Collapses a FileResult into an Outcome. On failure it also requires a non-empty message, so
// every error case checks for user-facing text as a side effect.
template <typename T> Outcome outcomeOf(const FileResult<T>& result) {
    if (result)
        return std::nullopt;
    EXPECT_FALSE(result.error().text.isEmpty());
    return result.error().kind;
}

// One row of the table. operation receives the scratch folder's path, outcome is what it must
// report, and after is the exact tree expected afterwards, with folders ending in a slash.
struct OperationCase {
    const char* name;
    std::function<Outcome(const QString& root)> operation;
    Outcome outcome;
    FileTree after;
};

// Lets gtest print a case by its name rather than as the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* out) {
    *out << c.name;
}

class FileOperations : public ::testing::TestWithParam<OperationCase> {};

// The whole re-read tree is compared, not just the named item, so a stray extra entry or a changed
// byte anywhere fails the case.
TEST_P(FileOperations, ChangeExactlyWhatTheyName) {
    const OperationCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    browsertest::writeTree(dir.path(), startTree);

    EXPECT_EQ(c.operation(dir.path()), c.outcome);
    const FileTree after = browsertest::readTree(dir.path());
    // On a mismatch this lists every found path with its size, showing what appeared or vanished.
    EXPECT_EQ(after, c.after) << "found:\n" << browsertest::describe(after);
}

// Duplicates root/name and returns only the outcome. On success the returned path must lie inside
// root; the exact copy name is then checked through the tree comparison.
Outcome duplicate(const QString& root, const QString& name) {
    const FileResult<QString> copy = duplicateItem(root + "/" + name);
    if (copy) {
        EXPECT_TRUE(copy.value().startsWith(root + "/"));
    }
    return outcomeOf(copy);
}

// Expects the copy to appear, with everything below it for a folder, while the original stays. For
// example, Photos must gain Photos-copy/p1.jpg and Photos-copy/sub/p2.jpg with the same bytes.
OperationCase duplicates(const char* name, const QString& item, const QString& copy) {
    return {name, [item](const QString& root) { return duplicate(root, item); }, std::nullopt,
            withCopy(startTree, item, copy)};
}

// A row that must fail with kind and leave the tree exactly equal to startTree.
OperationCase failsUnchanged(const char* name, std::function<Outcome(const QString&)> operation,
                             FileErrorKind kind) {
    return {name, std::move(operation), kind, startTree};
}

// newName is a bare name, not a path. On success the returned path must be exactly root/newName,
// so the typed name is neither decoded nor normalised.
Outcome rename(const QString& root, const QString& item, const QString& newName) {
    const FileResult<QString> renamed = renameItem(root + "/" + item, newName);
    if (renamed) {
        EXPECT_EQ(renamed.value(), root + "/" + newName);
    }
    return outcomeOf(renamed);
}

// Rows whose new name must be refused as invalidName before anything on disk changes; each is
// applied to a.txt.
OperationCase renameRefused(const char* name, const QString& newName) {
    return failsUnchanged(
        name, [newName](const QString& root) { return rename(root, "a.txt", newName); },
        FileErrorKind::invalidName);
}

// Expects a.txt to end up under newName with its bytes unchanged. For example, "a%41" must give an
// entry literally called a%41.
OperationCase renames(const char* name, const QString& newName) {
    return {name, [newName](const QString& root) { return rename(root, "a.txt", newName); },
            std::nullopt, withMove(startTree, "a.txt", newName)};
}

// Creates a folder called name inside root and reports only the outcome.
Outcome makeIn(const QString& root, const QString& name) {
    return outcomeOf(makeFolder(root, name));
}

// Expected tree after a folder is created: the key takes the trailing slash that readTree gives
// folders, and it holds no bytes.
FileTree plus(FileTree tree, const QString& folder) {
    tree[folder + "/"] = {};
    return tree;
}

// Each Values entry becomes one test named by its name field, so names must be unique and made
// only of letters, digits or underscores, as all of these are. Gone entries are named by path, so
// a deletion of a missing item must report notFound and remove nothing else.
INSTANTIATE_TEST_SUITE_P(
    Table, FileOperations,
    ::testing::Values(
        // Deletion: permanent, a folder with its contents; an entry that is gone deletes
        // nothing (the sheet carries the path, so a re-read list cannot redirect it).
        OperationCase{"DeleteFile",
                      [](const QString& root) { return outcomeOf(removeItem(root + "/a.txt")); },
                      std::nullopt, withoutPart(startTree, "a.txt")},
        OperationCase{"DeleteFolder",
                      [](const QString& root) { return outcomeOf(removeItem(root + "/Photos")); },
                      std::nullopt, withoutPart(startTree, "Photos")},
        failsUnchanged(
            "DeleteGoneEntry",
            [](const QString& root) { return outcomeOf(removeItem(root + "/gone.txt")); },
            FileErrorKind::notFound),
        // Duplication under the copy name, one attempt.
        duplicates("DuplicateFile", "a.txt", "a-copy.txt"),
        duplicates("DuplicateDoubleExtension", "a.txt.txt", "a.txt-copy.txt"),
        duplicates("DuplicateInnerExtension", "x.txtfile.txt", "x.txtfile-copy.txt"),
        duplicates("DuplicateTarGz", "archive.tar.gz", "archive.tar-copy.gz"),
        duplicates("DuplicateNoExtension", "Makefile", "Makefile-copy"),
        duplicates("DuplicateFolder", "Photos", "Photos-copy"),
        duplicates("DuplicateDottedFolder", "Photos.2019", "Photos-copy.2019"),
        failsUnchanged(
            "DuplicateTakenCopyName",
            [](const QString& root) { return duplicate(root, "report.pdf"); },
            FileErrorKind::alreadyExists),
        failsUnchanged(
            "DuplicateFolderNeverMerges",
            [](const QString& root) { return duplicate(root, "Taken"); },
            FileErrorKind::alreadyExists),
        failsUnchanged(
            "DuplicateGoneEntry", [](const QString& root) { return duplicate(root, "gone"); },
            FileErrorKind::notFound),
        // New folders.
        OperationCase{"NewFolderDefaultName", [](const QString& root) { return makeIn(root, ""); },
                      std::nullopt, plus(startTree, "New folder")},
        OperationCase{"NewFolder", [](const QString& root) { return makeIn(root, "Reports #1?"); },
                      std::nullopt, plus(startTree, "Reports #1?")},
        failsUnchanged(
            "NewFolderTakenByFolder", [](const QString& root) { return makeIn(root, "Photos"); },
            FileErrorKind::alreadyExists),
        failsUnchanged(
            "NewFolderTakenByFile", [](const QString& root) { return makeIn(root, "a.txt"); },
            FileErrorKind::alreadyExists),
        failsUnchanged(
            "NewFolderOutside", [](const QString& root) { return makeIn(root, "../escape"); },
            FileErrorKind::invalidName),
        // Renaming: the typed name literally, never replacing.
        renames("Rename", "b.txt"), renames("RenameKeepsPercentLiterally", "a%41"),
        renames("RenameEncodedDotsStayOneName", "%2e%2e%2f"),
        renames("RenameNonAscii", "\u00e4 \u65e5#?.txt"),
        OperationCase{"RenameFolder",
                      [](const QString& root) { return rename(root, "Photos", "Pictures"); },
                      std::nullopt, withMove(startTree, "Photos", "Pictures")},
        OperationCase{"RenameToItsOwnName",
                      [](const QString& root) { return rename(root, "a.txt", "a.txt"); },
                      std::nullopt, startTree},
        failsUnchanged(
            "RenameOntoTakenFile",
            [](const QString& root) { return rename(root, "a.txt", "report.pdf"); },
            FileErrorKind::alreadyExists),
        failsUnchanged(
            "RenameFolderOntoTakenFolder",
            [](const QString& root) { return rename(root, "Photos", "Taken"); },
            FileErrorKind::alreadyExists),
        failsUnchanged(
            "RenameGoneEntry", [](const QString& root) { return rename(root, "gone", "b"); },
            FileErrorKind::notFound),
        renameRefused("RenameEmpty", ""), renameRefused("RenameDot", "."),
        renameRefused("RenameDotDot", ".."), renameRefused("RenameSlash", "Photos/a.txt"),
        renameRefused("RenameUp", "../a.txt"),
        renameRefused("RenameNul", QString("b") + QChar(0) + "c")),
    [](const ::testing::TestParamInfo<OperationCase>& param) {
        // name is a C string; gtest needs a std::string.
        return std::string(param.param.name);
    });

} // namespace
