/*
 * Tests listFolder against real temporary folders. It checks ordering, hiding of dot names, entry
 * fields, URL round trips for awkward names, empty and root folders, error kinds and texts for
 * missing, non-folder and unreadable paths, and names that are not UTF-8. Contents are laid out
 * with writeTree or raw POSIX calls, and times are forced with utimensat so the expected order
 * does not depend on creation speed. Each listing comes back as a FileResult holding a vector of
 * FolderEntry.
 */
#include "Browser/FolderListing.h"
#include "Browser/FileUrls.h"
#include "FileTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace browserfs;
using browsertest::writeTree;

// Sets both access and modification time to when, truncated to whole seconds, so listed times
// compare equal to the QDateTime that was set.
void setModified(const QString& path, const QDateTime& when) {
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QStringList namesOf(const std::vector<FolderEntry>& entries) {
    QStringList names;
    for (const FolderEntry& entry : entries)
        names << entry.name;
    return names;
}

// Expected order is newest first regardless of kind: a at +1h, then b.txt, Photos.2019 and
// Makefile. same-y and same-z share a time and must come out as same-y first. .DS_Store is left
// out unless hidden entries are asked for.
TEST(FolderListing, NewestFirstHiddenLeftOutFoldersByWhatIsOnDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTree(dir.path(), {{"b.txt", "bee"},
                           {".DS_Store", "x"},
                           {"a/", {}},
                           {"Photos.2019/", {}},
                           {"Makefile", "all:"},
                           {"same-z", "1"},
                           {"same-y", "22"}});
    const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    setModified(dir.filePath("b.txt"), ten);
    setModified(dir.filePath("a"), ten.addSecs(3600));
    setModified(dir.filePath("Photos.2019"), ten.addSecs(-60));
    setModified(dir.filePath("Makefile"), ten.addSecs(-120));
    setModified(dir.filePath("same-z"), ten.addSecs(-180));
    setModified(dir.filePath("same-y"), ten.addSecs(-180));

    const FileResult<std::vector<FolderEntry>> listed = listFolder(dir.path());
    ASSERT_TRUE(listed) << listed.error().text.toStdString();
    const std::vector<FolderEntry>& entries = listed.value();
    EXPECT_EQ(namesOf(entries),
              (QStringList{"a", "b.txt", "Photos.2019", "Makefile", "same-y", "same-z"}));

    // Folder flags in the expected listed order.
    const std::vector<bool> folders = {true, false, true, false, false, false};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].isDirectory, folders[i]) << entries[i].name.toStdString();
        EXPECT_EQ(entries[i].path, dir.filePath(entries[i].name));
        // A folder's URL string ends in a slash and a file's does not.
        EXPECT_EQ(entries[i].urlString().endsWith('/'), folders[i]);
    }
    EXPECT_EQ(entries[0].modified(), ten.addSecs(3600));
    // b.txt holds "bee" and same-y holds "22", so size counts bytes on disk.
    EXPECT_EQ(entries[1].size, 3);
    EXPECT_EQ(entries[4].size, 2);

    // The second argument asks for hidden entries too.
    const FileResult<std::vector<FolderEntry>> withHidden = listFolder(dir.path(), true);
    ASSERT_TRUE(withHidden);
    EXPECT_TRUE(namesOf(withHidden.value()).contains(".DS_Store"));
}

// Lists a folder and follows every entry through URL string → path: files must read back their
// bytes (their own name), folders must list again; returns how many entries were seen.
int checkRoundTrip(const QString& folder) {
    const FileResult<std::vector<FolderEntry>> listed = listFolder(folder);
    EXPECT_TRUE(listed) << listed.error().text.toStdString();
    if (!listed)
        return 0;
    int seen = 0;
    for (const FolderEntry& entry : listed.value()) {
        ++seen;
        const QString url = entry.urlString();
        // The URL must be an absolute file URL with #, ? and spaces escaped, since any of them
        // left raw would change how the string parses.
        EXPECT_TRUE(url.startsWith("file:///")) << url.toStdString();
        EXPECT_EQ(url.endsWith('/'), entry.isDirectory);
        EXPECT_FALSE(url.contains('#') || url.contains('?') || url.contains(' '))
            << url.toStdString();
        const FileResult<QString> path = localPathFromUrlString(url);
        EXPECT_TRUE(path) << path.error().text.toStdString();
        if (!path)
            continue;
        EXPECT_EQ(path.value(), entry.path);
        if (entry.isDirectory) {
            // A folder's own entries are added to the count, so the total covers the whole depth.
            seen += checkRoundTrip(path.value());
        } else {
            QFile file(path.value());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // Each file was written with its own name as content, so matching bytes prove the path
            // led to that very file.
            EXPECT_EQ(file.readAll(), entry.name.toUtf8());
        }
    }
    return seen;
}

TEST(FolderListing, NamesSurviveTheUrlRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString longName = QString(127, QChar(0xE9)) + QLatin1Char('x'); // 255 bytes
    const QStringList names = {"my file", "100%",  "a%41",
                               "a#b",     "what?", "\u00dcn\u00efc\u00f6d\u00e9 \u65e5\u672c",
                               longName};
    // Each name appears as a top-level file and as folders/name/name, so every name is checked
    // both as a file and as a folder. With seven names that makes 3 * 7 + 1 = 22 entries.
    browsertest::FileTree tree;
    for (const QString& name : names) {
        tree[name] = name.toUtf8();
        tree["folders/" + name + "/" + name] = name.toUtf8();
    }
    writeTree(dir.path(), tree);
    // Each name as a file, "folders", each name as a folder and the file in it.
    EXPECT_EQ(checkRoundTrip(dir.path()), 3 * names.size() + 1);
}

// An empty folder lists successfully with no entries rather than failing. Listing / checks that
// entries at the root get a single slash and that dot names are hidden there too.
TEST(FolderListing, EmptyFolderAndTheRoot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FileResult<std::vector<FolderEntry>> empty = listFolder(dir.path());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());

    const FileResult<std::vector<FolderEntry>> root = listFolder("/");
    ASSERT_TRUE(root) << root.error().text.toStdString();
    ASSERT_FALSE(root.value().empty());
    for (const FolderEntry& entry : root.value()) {
        EXPECT_EQ(entry.path, "/" + entry.name);
        EXPECT_FALSE(entry.name.startsWith('.'));
    }
    EXPECT_TRUE(namesOf(root.value()).contains("tmp"));
}

// A missing path must be notFound with the path in its text, while a regular file must be failed
// carrying the system's "Not a directory" message.
TEST(FolderListing, UnreadableFolderIsAnErrorWithText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTree(dir.path(), {{"file.txt", "x"}});

    const FileResult<std::vector<FolderEntry>> missing = listFolder(dir.filePath("gone"));
    ASSERT_TRUE(missing.is(FileErrorKind::notFound));
    EXPECT_TRUE(missing.error().text.contains(dir.filePath("gone")));

    const FileResult<std::vector<FolderEntry>> notAFolder = listFolder(dir.filePath("file.txt"));
    ASSERT_TRUE(notAFolder.is(FileErrorKind::failed));
    EXPECT_TRUE(notAFolder.error().text.contains("Not a directory"))
        << notAFolder.error().text.toStdString();
}

// Root reads every folder, so the refusal is shown by a child process that gave up root.
TEST(FolderListing, FolderWithoutPermissionIsAnErrorWithText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("closed"));
    const QString closed = dir.filePath("closed");
    // Mode 0 removes every permission bit, so only root can still read the folder.
    ASSERT_EQ(chmod(QFile::encodeName(closed).constData(), 0), 0);

    // Without root, the refusal can be checked in this process.
    if (geteuid() != 0) {
        const FileResult<std::vector<FolderEntry>> refused = listFolder(closed);
        ASSERT_TRUE(refused.is(FileErrorKind::failed));
        EXPECT_TRUE(refused.error().text.contains("Permission denied"));
        return;
    }
    // The path up to the folder must be searchable by the unprivileged user.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The child drops its group and user, lists the folder and reports through its exit code. Code
    // 0 means refused as expected, 1 means a wrong result, and 2 means privileges could not be
    // dropped, which the parent turns into a skip.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since after setuid the process may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const FileResult<std::vector<FolderEntry>> refused = listFolder(closed);
        // _exit leaves the child without running gtest's exit handling, so only the parent reports
        // results.
        _exit(refused.is(FileErrorKind::failed) &&
                      refused.error().text.contains("Permission denied")
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop root privileges here to test a refused folder";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged listing did not fail as refused";
}

// Names that differ only in bytes that are not UTF-8 are two entries with two URLs, and
// neither is the file whose name holds U+FFFD.
TEST(FolderListing, NamesThatAreNotUtf8StayApart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is kept as raw bytes so the names can be appended and created with open, without
    // any QString conversion.
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray names[] = {"caf\xE9.txt", "caf\xE8.txt", "caf\xEF\xBF\xBD.txt"};
    for (const QByteArray& name : names) {
        // O_EXCL makes each open create a new file, so three distinct files must exist afterwards.
        const int fd = open((folder + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, name.constData(), static_cast<size_t>(name.size())), name.size());
        close(fd);
    }
    const auto listed = listFolder(dir.path());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed.value().size(), 3u);
    QStringList urls;
    for (const FolderEntry& entry : listed.value()) {
        // nativePath must return the exact bytes, and they must match one of the three names after
        // the folder prefix.
        const QByteArray bytes = nativePath(entry.path);
        EXPECT_TRUE(std::find(std::begin(names), std::end(names), bytes.mid(folder.size())) !=
                    std::end(names))
            << bytes.toHex().toStdString();
        // Opening by those bytes and reading back the name written as content shows the entry
        // leads to its own file.
        const int fd = open(bytes.constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[32] = {};
        const ssize_t got = read(fd, buffer, sizeof buffer);
        close(fd);
        EXPECT_EQ(QByteArray(buffer, static_cast<qsizetype>(got)), bytes.mid(folder.size()));
        urls << entry.urlString();
    }
    urls.removeDuplicates();
    EXPECT_EQ(urls.size(), 3);
}

} // namespace
