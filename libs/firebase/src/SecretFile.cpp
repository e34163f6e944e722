/*
 * Keeps a small secret in a file that only its owner can read. write makes the folder 0700, opens
 * a QSaveFile, makes it 0600 before writing and commits it in one step. read and remove treat a
 * missing file as nothing there, not as an error.
 */
#include "SecretFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fb {

namespace {

// Builds a Storage error such as "Could not read <path>: <reason>".
Error storageError(const QString& what, const QString& path, const QString& reason) {
    return Error(Error::Code::Storage,
                 QStringLiteral("Could not %1 %2: %3").arg(what, path, reason));
}

} // namespace

SecretFile::SecretFile(QString path) : path_(std::move(path)) {}

// error is set only when an existing file cannot be opened; a missing file gives nullopt and
// leaves error untouched.
std::optional<QByteArray> SecretFile::read(std::optional<Error>* error) const {
    QFile file(path_);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = storageError(QStringLiteral("read"), path_, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<Error> SecretFile::write(const QByteArray& secret) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return storageError(QStringLiteral("create the folder"), folder,
                            QStringLiteral("mkdir failed"));
    // The folder is restricted before the file is written, even when the folder already existed.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner))
        return storageError(QStringLiteral("protect the folder"), folder,
                            QStringLiteral("chmod failed"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier secret as it was.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return storageError(QStringLiteral("write"), path_, file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Cancelling drops the temporary file, so the target stays as it was.
        file.cancelWriting();
        return storageError(QStringLiteral("protect"), path_, file.errorString());
    }
    file.write(secret);
    if (!file.commit())
        return storageError(QStringLiteral("write"), path_, file.errorString());
    return std::nullopt;
}

std::optional<Error> SecretFile::remove() const {
    QFile file(path_);
    if (file.exists() && !file.remove())
        return storageError(QStringLiteral("remove"), path_, file.errorString());
    return std::nullopt;
}

} // namespace fb
