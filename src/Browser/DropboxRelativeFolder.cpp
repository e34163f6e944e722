#include "Browser/DropboxRelativeFolder.h"

#include "Realm/ConsoleLog.h"

#include <QDir>
#include <QRegularExpression>

std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder) {
    return dropboxRelativeFolder(storedFolder, QDir::homePath());
}

std::optional<QUrl> dropboxRelativeFolder(const QString& storedFolder, const QString& homeFolder) {
    const QUrl stored(storedFolder, QUrl::StrictMode);
    if (!stored.isValid() || storedFolder.isEmpty())
        return std::nullopt;
    QString path = stored.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);

    // Not anchored, and the first ".*" is greedy: the match may start anywhere and the last
    // "/Dropbox" of the path wins.
    static const QRegularExpression dropboxFolder(QStringLiteral("/Users/.*/Dropbox/?(.*)"));
    QRegularExpressionMatchIterator matches = dropboxFolder.globalMatch(path);
    std::optional<QString> tail;
    while (matches.hasNext())
        tail = matches.next().captured(1);
    if (!tail)
        return stored;

    logLine(QStringLiteral("Matched!"));
    QString mapped;
    if (tail->isEmpty()) {
        logLine(QStringLiteral("it is root path"));
        mapped = homeFolder + QStringLiteral("/Dropbox");
    } else {
        logLine(QStringLiteral("it is not root path"));
        mapped = homeFolder + QStringLiteral("/Dropbox/") + *tail;
    }
    logLine(mapped);
    // What a URL query may hold stays as it is: the unreserved characters, the sub-delimiters,
    // ":", "@", "/" and "?".
    const QString encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(mapped, QByteArrayLiteral("!$&'()*+,;=:@/?")));
    logLine(encoded);
    const QUrl result(QStringLiteral("file://") + encoded + QLatin1Char('/'), QUrl::StrictMode);
    if (!result.isValid())
        return stored;
    return result;
}
