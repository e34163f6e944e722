#include "Browser/DropboxRelativeFolder.h"

#include "Browser/FileUrls.h"
#include "Realm/ConsoleLog.h"

#include <QDir>
#include <QStringList>

namespace {

// The rest of the path after its home folder's "Dropbox" component ("" for that folder
// itself), or nothing when the path does not begin with one.
std::optional<QString> pathInsideDropbox(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    // "", "Users" or "home", the user's name, "Dropbox", the rest.
    if (parts.size() < 4 || !parts[0].isEmpty() ||
        (parts[1] != QLatin1String("Users") && parts[1] != QLatin1String("home")) ||
        parts[2].isEmpty() || parts[3] != QLatin1String("Dropbox"))
        return std::nullopt;
    return parts.mid(4).join(QLatin1Char('/'));
}

} // namespace

std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder) {
    return dropboxRelativeFolder(storedFolder, QDir::homePath());
}

std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder, const QString& homeFolder) {
    const QUrl stored(storedFolder, QUrl::StrictMode);
    if (!stored.isValid() || storedFolder.isEmpty())
        return std::nullopt;
    if (!stored.isLocalFile())
        return stored;

    // A path with "." or ".." segments is refused here as by the browser: its rest could lead
    // out of the Dropbox folder ("Dropbox/../../etc"). Returned as stored, it is not shown.
    const browserfs::FileResult<QString> path = browserfs::localPathFromUrlString(storedFolder);
    if (!path)
        return stored;
    const std::optional<QString> tail = pathInsideDropbox(path.value());
    if (!tail)
        return stored;

    logLine(QStringLiteral("Matched!"));
    QString mapped = browserfs::childPath(homeFolder, QStringLiteral("Dropbox"));
    if (tail->isEmpty()) {
        logLine(QStringLiteral("it is root path"));
    } else {
        logLine(QStringLiteral("it is not root path"));
        mapped = browserfs::childPath(mapped, *tail);
    }
    logLine(mapped);
    const QUrl result(browserfs::fileUrlString(mapped, true), QUrl::StrictMode);
    logLine(result.toString(QUrl::FullyEncoded));
    return result;
}
