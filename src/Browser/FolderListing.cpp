/*
 * Reads one folder's entries through POSIX directory calls and turns each into a FolderEntry
 * holding its stat data. listFolder opens the folder as a descriptor, reads the names with
 * readdir, stats each one relative to that descriptor, and sorts the result. FolderEntry's helpers
 * derive a QDateTime and a URL string from the stored fields.
 */
#include "Browser/FolderListing.h"

#include "Browser/FileUrls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace browserfs {

QDateTime FolderEntry::modified() const {
    // Nanoseconds become milliseconds, truncated, since QDateTime keeps milliseconds.
    return QDateTime::fromMSecsSinceEpoch(modifiedNs / 1'000'000);
}

QString FolderEntry::urlString() const {
    return fileUrlString(path, isDirectory);
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

FileError folderError(const QString& folderPath, int error) {
    const QString reason = QString::fromStdString(std::generic_category().message(error));
    // Only a missing folder is notFound; any other errno is failed, with its system message.
    const FileErrorKind kind = error == ENOENT ? FileErrorKind::notFound : FileErrorKind::failed;
    return FileError{kind,
                     QStringLiteral("The folder “%1” cannot be read: %2.").arg(folderPath, reason)};
}

} // namespace

FileResult<std::vector<FolderEntry>> listFolder(const QString& folderPath, bool showInvisibles) {
    const QByteArray encodedFolder = nativePath(folderPath);
    // O_DIRECTORY refuses a file; the entries are then stat'ed relative to this descriptor, so
    // each costs one system call and no path walk.
    const int fd = open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return folderError(folderPath, errno);
    // On success the DIR takes over fd and closedir closes it; on failure fd is still held here
    // and is closed by hand.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int error = errno;
        close(fd);
        return folderError(folderPath, error);
    }

    const QString prefix =
        folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    std::vector<FolderEntry> entries;
    for (;;) {
        // errno is reset so that a null from readdir can tell the end of the folder from a read
        // error.
        errno = 0;
        const dirent* item = readdir(dir.get());
        if (!item) {
            if (errno != 0)
                return folderError(folderPath, errno);
            break;
        }
        const char* name = item->d_name;
        // "." and ".." are always skipped; other names starting with a dot are skipped only when
        // showInvisibles is false.
        if (name[0] == '.' &&
            (!showInvisibles || name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        struct stat info;
        // Follow links, so a link to a folder is entered like one; a dangling link is still
        // listed, as the link itself.
        if (fstatat(fd, name, &info, 0) != 0 && fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FolderEntry entry;
        entry.name = pathFromNative(QByteArray(name));
        entry.path = prefix + entry.name;
        entry.isDirectory = S_ISDIR(info.st_mode);
        entry.size = info.st_size;
        entry.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        entries.push_back(std::move(entry));
    }

    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        // Entries with the same time fall back to name order, so the result does not depend on the
        // order readdir gives.
        if (a.modifiedNs != b.modifiedNs)
            return a.modifiedNs > b.modifiedNs;
        return a.name < b.name;
    });
    return entries;
}

} // namespace browserfs
