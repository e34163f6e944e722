#include "appkit/QtWorkspace.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace appkit {

bool QtWorkspace::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool QtWorkspace::openFile(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QIcon QtWorkspace::iconForFile(const QString& path) {
    return icons_.icon(QFileInfo(path));
}

} // namespace appkit
