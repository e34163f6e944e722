#include "Browser/FileOperations.h"

#include "Browser/FileUrls.h"

#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace browserfs {

namespace {

// Our own code for "this file system cannot rename without the risk of replacing".
constexpr int noSafeRename = -1;

QByteArray encoded(const QString& path) {
    return nativePath(path);
}

QString reasonOf(int error) {
    if (error == noSafeRename)
        return QStringLiteral(
            "the file system cannot rename it without the risk of replacing an existing item");
    return QString::fromStdString(std::generic_category().message(error));
}

FileErrorKind kindOf(int error) {
    switch (error) {
    case ENOENT:
        return FileErrorKind::notFound;
    case EEXIST:
    case ENOTEMPTY:
        return FileErrorKind::alreadyExists;
    case ENAMETOOLONG:
        return FileErrorKind::invalidName;
    default:
        return FileErrorKind::failed;
    }
}

FileError systemError(const QString& what, int error) {
    return FileError{kindOf(error), QStringLiteral("%1: %2.").arg(what, reasonOf(error))};
}

FileError notThere(const QString& path) {
    return FileError{FileErrorKind::notFound, QStringLiteral("“%1” is not there.").arg(path)};
}

std::optional<struct stat> linkStatus(const QString& path, int& error) {
    struct stat info;
    if (lstat(encoded(path).constData(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    error = 0;
    return info;
}

bool sameItem(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes a tree; 0, or the error's code. Links are removed, not followed.
int removeTree(const QString& path) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(encoded(path).toStdString()), error);
    return error ? error.value() : 0;
}

int syncPath(const QString& path) {
    const int fd = open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// rename(2) replaces an existing target silently; this never does. Where the file system
// cannot rename exclusively, a file is linked under the new name (which fails on a taken name)
// and then unlinked; a folder cannot be, so it fails with noSafeRename.
int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    int statError = 0;
    const std::optional<struct stat> info = linkStatus(from, statError);
    if (!info)
        return statError;
    // Moving a folder into itself, the other EINVAL, is refused before any rename.
    if (S_ISDIR(info->st_mode))
        return noSafeRename;
    if (link(source.constData(), target.constData()) != 0) {
        const int linkError = errno;
        // No hard links here either (EPERM is how such file systems refuse them).
        if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == EMLINK)
            return noSafeRename;
        return linkError;
    }
    if (unlink(source.constData()) != 0) {
        const int unlinkError = errno;
        unlink(target.constData());
        return unlinkError;
    }
    return 0;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closing can report a failed write-back; the caller checks it.
    int close() {
        const int result = ::close(m_fd) == 0 ? 0 : errno;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

int copyBytes(int from, int to) {
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return errno;
            kernelCopy = false;
        }
        std::array<char, 1 << 16> buffer;
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Copies one item (a folder with its contents) to a path that must not exist yet. `created`
// tells whether this call made the item at `to`, so that a failed copy removes only what it
// made. With `durable`, every file and folder is synced before the call returns.
FileResult<void> copyNode(const QString& from, const QString& to, bool durable, bool& created) {
    created = false;
    const auto failure = [&](int error) {
        return systemError(QStringLiteral("“%1” cannot be copied to “%2”").arg(from, to), error);
    };
    int statError = 0;
    const std::optional<struct stat> info = linkStatus(from, statError);
    if (!info)
        return failure(statError);
    const QByteArray target = encoded(to);
    const timespec times[2] = {info->st_atim, info->st_mtim};

    if (S_ISREG(info->st_mode)) {
        FileDescriptor in(open(encoded(from).constData(), O_RDONLY | O_CLOEXEC));
        if (!in.valid())
            return failure(errno);
        FileDescriptor out(
            open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!out.valid())
            return failure(errno);
        created = true;
        if (const int error = copyBytes(in.get(), out.get()))
            return failure(error);
        // The owner can be kept only with the privilege to do so; the bytes, mode and times
        // are what the user relies on.
        (void)fchown(out.get(), info->st_uid, info->st_gid);
        if (fchmod(out.get(), info->st_mode & 07777) != 0 || futimens(out.get(), times) != 0)
            return failure(errno);
        if (durable && fsync(out.get()) != 0)
            return failure(errno);
        if (const int error = out.close())
            return failure(error);
        return {};
    }

    if (S_ISLNK(info->st_mode)) {
        QByteArray linkTarget(PATH_MAX, Qt::Uninitialized);
        const ssize_t length =
            readlink(encoded(from).constData(), linkTarget.data(), size_t(linkTarget.size()));
        if (length < 0)
            return failure(errno);
        linkTarget.truncate(length);
        if (symlink(linkTarget.constData(), target.constData()) != 0)
            return failure(errno);
        created = true;
        (void)lchown(target.constData(), info->st_uid, info->st_gid);
        (void)utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
        return {};
    }

    if (S_ISDIR(info->st_mode)) {
        // mkdir fails on a taken name, so a copy never merges into an existing folder.
        if (mkdir(target.constData(), S_IRWXU) != 0)
            return failure(errno);
        created = true;
        std::unique_ptr<DIR, DirCloser> dir(opendir(encoded(from).constData()));
        if (!dir)
            return failure(errno);
        for (;;) {
            errno = 0;
            const dirent* item = readdir(dir.get());
            if (!item) {
                if (errno != 0)
                    return failure(errno);
                break;
            }
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            const QString childName = pathFromNative(QByteArray(name));
            bool childCreated = false;
            FileResult<void> child = copyNode(childPath(from, childName), childPath(to, childName),
                                              durable, childCreated);
            if (!child)
                return child;
        }
        (void)chown(target.constData(), info->st_uid, info->st_gid);
        // The times last: adding the entries changed them.
        if (chmod(target.constData(), info->st_mode & 07777) != 0 ||
            utimensat(AT_FDCWD, target.constData(), times, 0) != 0)
            return failure(errno);
        if (durable) {
            if (const int error = syncPath(to))
                return failure(error);
        }
        return {};
    }

    return FileError{
        FileErrorKind::failed,
        QStringLiteral("“%1” is a device, pipe or socket and cannot be copied.").arg(from)};
}

// Copies an item to a new path as a whole or not at all.
FileResult<void> copyItemExclusive(const QString& from, const QString& to, bool durable) {
    bool created = false;
    FileResult<void> result = copyNode(from, to, durable, created);
    if (!result && created)
        (void)removeTree(to);
    return result;
}

// The path with every link of its folders resolved (the item itself is not followed).
std::optional<QString> realItemPath(const QString& path, int& error) {
    std::unique_ptr<char, decltype(&std::free)> real(
        realpath(encoded(parentPath(path)).constData(), nullptr), &std::free);
    if (!real) {
        error = errno;
        return std::nullopt;
    }
    return childPath(pathFromNative(QByteArray(real.get())), fileNameOf(path));
}

// The path with every link resolved, the item's own included: the item the user means when
// the path names a link. A dangling link (or a loop of links) is itself.
std::optional<QString> resolvedPath(const QString& path, int& error) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(encoded(path).constData(), nullptr),
                                                     &std::free);
    if (real)
        return pathFromNative(QByteArray(real.get()));
    if (errno != ENOENT && errno != ELOOP) {
        error = errno;
        return std::nullopt;
    }
    return realItemPath(path, error);
}

bool isInside(const QString& path, const QString& folder) {
    return path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

enum class Overlap { none, sameItem, intoItself };

// What must hold before anything moves or anybody is asked: the moved item, seen through its
// links, is not the target itself, does not hold the target's place, and does not lie inside
// the item at the target (which a replacement would delete). A link to a file of the
// destination folder, dropped on that folder, is that file.
FileResult<Overlap> overlapOf(const QString& source, const QString& target) {
    int error = 0;
    const std::optional<QString> realTarget = realItemPath(target, error);
    if (!realTarget)
        return systemError(QStringLiteral("The folder “%1” cannot be used").arg(parentPath(target)),
                           error);
    const std::optional<QString> realSource = resolvedPath(source, error);
    if (!realSource)
        return systemError(QStringLiteral("“%1” cannot be moved").arg(source), error);
    if (*realSource == *realTarget)
        return Overlap::sameItem;
    if (isInside(*realTarget, *realSource) || isInside(*realSource, *realTarget))
        return Overlap::intoItself;
    return Overlap::none;
}

FileError intoItselfError(const QString& source, const QString& target) {
    return FileError{
        FileErrorKind::intoItself,
        QStringLiteral("“%1” cannot be moved to “%2”: one holds the other.").arg(source, target)};
}

// Moves across file systems: a complete, synced copy first, then the source goes.
FileResult<MoveOutcome> moveByCopy(const QString& source, const QString& target) {
    if (FileResult<void> copied = copyItemExclusive(source, target, true); !copied)
        return copied.error();
    (void)syncPath(parentPath(target));
    if (const int error = removeTree(source))
        return FileError{FileErrorKind::failed,
                         QStringLiteral("“%1” was copied to “%2”, but the original could not be "
                                        "removed completely: %3.")
                             .arg(source, target, reasonOf(error))};
    return MoveOutcome::moved;
}

} // namespace

FileResult<ItemKind> itemKind(const QString& path) {
    struct stat info;
    if (stat(encoded(path).constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? ItemKind::folder : ItemKind::other;
    int error = 0;
    if (linkStatus(path, error))
        return ItemKind::other;
    return error == ENOENT ? notThere(path)
                           : systemError(QStringLiteral("“%1” cannot be read").arg(path), error);
}

FileResult<void> removeItem(const QString& path) {
    if (parentPath(path) == path)
        return FileError{FileErrorKind::failed,
                         QStringLiteral("“%1” is not an entry that can be removed.").arg(path)};
    int error = 0;
    if (path.isEmpty() || !linkStatus(path, error))
        return error == ENOENT || path.isEmpty()
                   ? notThere(path)
                   : systemError(QStringLiteral("“%1” cannot be removed").arg(path), error);
    if (const int removeError = removeTree(path))
        return systemError(QStringLiteral("“%1” cannot be removed").arg(path), removeError);
    return {};
}

FileResult<QString> duplicateItem(const QString& path) {
    int error = 0;
    if (!linkStatus(path, error))
        return error == ENOENT
                   ? notThere(path)
                   : systemError(QStringLiteral("“%1” cannot be duplicated").arg(path), error);
    const QString copy = childPath(parentPath(path), copyName(fileNameOf(path)));
    if (FileResult<void> copied = copyItemExclusive(path, copy, false); !copied)
        return copied.error();
    return copy;
}

QString defaultFolderName() {
    return QStringLiteral("New folder");
}

FileResult<QString> makeFolder(const QString& folderPath, const QString& name) {
    const QString folderName = name.isEmpty() ? defaultFolderName() : name;
    if (FileResult<void> valid = checkFileName(folderName); !valid)
        return valid.error();
    const QString path = childPath(folderPath, folderName);
    if (mkdir(encoded(path).constData(), 0777) != 0)
        return systemError(QStringLiteral("The folder “%1” cannot be made").arg(path), errno);
    return path;
}

FileResult<QString> renameItem(const QString& path, const QString& newName) {
    if (FileResult<void> valid = checkFileName(newName); !valid)
        return valid.error();
    int error = 0;
    if (!linkStatus(path, error))
        return error == ENOENT
                   ? notThere(path)
                   : systemError(QStringLiteral("“%1” cannot be renamed").arg(path), error);
    const QString target = childPath(parentPath(path), newName);
    if (target == path)
        return target;
    if (const int renameError = renameNoReplace(path, target))
        return systemError(QStringLiteral("“%1” cannot be renamed “%2”").arg(path, newName),
                           renameError);
    return target;
}

namespace {

// What every move checks before it touches anything: the source is there, and it is not (through
// links) the target or a folder holding it. Gives the outcome to return at once when the move must
// stop; otherwise the source's own status.
std::optional<FileResult<MoveOutcome>>
stopBeforeMove(const QString& sourcePath, const QString& targetPath, struct stat& source) {
    int error = 0;
    const std::optional<struct stat> status = linkStatus(sourcePath, error);
    if (!status)
        return error == ENOENT
                   ? notThere(sourcePath)
                   : systemError(QStringLiteral("“%1” cannot be moved").arg(sourcePath), error);
    const FileResult<Overlap> overlap = overlapOf(sourcePath, targetPath);
    if (!overlap)
        return overlap.error();
    if (overlap.value() == Overlap::sameItem)
        return MoveOutcome::skippedSameItem;
    if (overlap.value() == Overlap::intoItself)
        return intoItselfError(sourcePath, targetPath);
    source = *status;
    return std::nullopt;
}

// The move itself, once stopBeforeMove has passed: a rename, or a copy across file systems.
FileResult<MoveOutcome> moveChecked(const QString& sourcePath, const QString& targetPath) {
    const int moveError = renameNoReplace(sourcePath, targetPath);
    if (moveError == 0)
        return MoveOutcome::moved;
    if (moveError == EXDEV)
        return moveByCopy(sourcePath, targetPath);
    return systemError(QStringLiteral("“%1” cannot be moved to “%2”").arg(sourcePath, targetPath),
                       moveError);
}

} // namespace

FileResult<MoveOutcome> moveItem(const QString& sourcePath, const QString& targetPath) {
    struct stat source {};
    if (std::optional<FileResult<MoveOutcome>> stop =
            stopBeforeMove(sourcePath, targetPath, source))
        return std::move(*stop);
    int error = 0;
    if (const std::optional<struct stat> target = linkStatus(targetPath, error)) {
        if (sameItem(source, *target))
            return MoveOutcome::skippedSameItem;
    }
    return moveChecked(sourcePath, targetPath);
}

FileResult<bool> movesOntoItself(const QString& sourcePath, const QString& targetPath) {
    const FileResult<Overlap> overlap = overlapOf(sourcePath, targetPath);
    if (!overlap)
        return overlap.error();
    return overlap.value() != Overlap::none;
}

FileResult<MoveOutcome> moveItemReplacing(const QString& sourcePath, const QString& targetPath) {
    struct stat source {};
    if (std::optional<FileResult<MoveOutcome>> stop =
            stopBeforeMove(sourcePath, targetPath, source))
        return std::move(*stop);
    int error = 0;
    const std::optional<struct stat> target = linkStatus(targetPath, error);
    if (!target)
        return moveChecked(sourcePath, targetPath);
    if (sameItem(source, *target))
        return MoveOutcome::skippedSameItem;

    // The old item goes aside under a hidden name in its own folder (the same file system, so
    // this is a rename) and is deleted only once the new one is in place.
    QString aside;
    int asideError = EEXIST;
    for (int attempt = 0; attempt < 8 && asideError == EEXIST; ++attempt) {
        aside = childPath(parentPath(targetPath), QStringLiteral(".corv-replaced-%1")
                                                      .arg(QRandomGenerator::global()->generate64(),
                                                           16, 16, QLatin1Char('0')));
        asideError = renameNoReplace(targetPath, aside);
    }
    if (asideError != 0)
        return systemError(QStringLiteral("“%1” cannot be replaced").arg(targetPath), asideError);

    FileResult<MoveOutcome> moved = moveChecked(sourcePath, targetPath);
    if (!moved) {
        if (const int restoreError = renameNoReplace(aside, targetPath))
            return FileError{moved.error().kind,
                             QStringLiteral("%1 The item it was to replace is kept at “%2” (%3).")
                                 .arg(moved.error().text, aside, reasonOf(restoreError))};
        return moved;
    }
    if (const int removeError = removeTree(aside))
        return FileError{FileErrorKind::failed,
                         QStringLiteral("“%1” was moved in, but the item it replaced could not be "
                                        "deleted and is left at “%2”: %3.")
                             .arg(targetPath, aside, reasonOf(removeError))};
    return moved;
}

} // namespace browserfs
