/*
 * Implements Workspace with QDesktopServices for opening and a QFileIconProvider for file icons.
 */
#include "appkit/QtWorkspace.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace appkit {

bool QtWorkspace::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool QtWorkspace::openFile(const QUrl& fileUrl) {
    // URLs that are not local files, such as http, are refused before the desktop is asked, so
    // openFile opens only files on disk.
    return fileUrl.isLocalFile() && QDesktopServices::openUrl(fileUrl);
}

QIcon QtWorkspace::iconForFile(const QString& path) {
    return icons_.icon(QFileInfo(path));
}

} // namespace appkit
