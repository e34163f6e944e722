/*
 * Logs each URL, file and icon request in order. Opens answer openResult_, and each icon is a
 * fresh plain 16×16 gray square.
 */
#include "testing/RecordingWorkspace.h"

#include <QPixmap>

namespace appkit::testing {

bool RecordingWorkspace::openUrl(const QUrl& url) {
    openedUrls_.append(url);
    return openResult_;
}

bool RecordingWorkspace::openFile(const QUrl& fileUrl) {
    openedFiles_.append(fileUrl);
    return openResult_;
}

QIcon RecordingWorkspace::iconForFile(const QString& path) {
    iconRequests_.append(path);
    QPixmap plain(16, 16);
    plain.fill(Qt::gray);
    return QIcon(plain);
}

} // namespace appkit::testing
