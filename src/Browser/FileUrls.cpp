#include "Browser/FileUrls.h"

#include <QUrl>

namespace browserfs {

namespace {
const QChar slash = QLatin1Char('/');

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(slash))
        path.chop(1);
    return path;
}
} // namespace

QString fileUrlString(const QString& localPath, bool isFolder) {
    QString path = localPath;
    if (isFolder && !path.endsWith(slash))
        path += slash;
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

FileResult<QString> localPathFromUrlString(const QString& urlString) {
    const QUrl url(urlString, QUrl::StrictMode);
    if (urlString.isEmpty() || !url.isValid())
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” is not a valid URL.").arg(urlString)};
    if (!url.isLocalFile() || !url.host().isEmpty() || !url.path().startsWith(slash))
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” is not a local file URL.").arg(urlString)};
    return withoutTrailingSlash(url.toLocalFile());
}

QString childPath(const QString& folderPath, const QString& name) {
    const QString folder = withoutTrailingSlash(folderPath);
    return folder == slash ? slash + name : folder + slash + name;
}

QString parentPath(const QString& path) {
    const QString trimmed = withoutTrailingSlash(path);
    const qsizetype cut = trimmed.lastIndexOf(slash);
    if (cut <= 0)
        return QString(slash);
    return trimmed.left(cut);
}

QString fileNameOf(const QString& path) {
    const QString trimmed = withoutTrailingSlash(path);
    if (trimmed == slash)
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(slash) + 1);
}

FileResult<void> checkFileName(const QString& name) {
    if (name.isEmpty())
        return FileError{FileErrorKind::invalidName, QStringLiteral("The name is empty.")};
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("“%1” cannot be used as a name.").arg(name)};
    if (name.contains(slash) || name.contains(QChar(0)))
        return FileError{FileErrorKind::invalidName,
                         QStringLiteral("The name “%1” holds a character that a name cannot hold.")
                             .arg(QString(name).replace(QChar(0), QChar(0xFFFD)))};
    if (name.toUtf8().size() > 255)
        return FileError{FileErrorKind::invalidName, QStringLiteral("The name is too long.")};
    return {};
}

QString pathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString copyName(const QString& name) {
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name + QStringLiteral("-copy");
    return name.left(name.size() - extension.size() - 1) + QStringLiteral("-copy.") + extension;
}

} // namespace browserfs
