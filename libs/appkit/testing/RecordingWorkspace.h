#pragma once

#include "appkit/Workspace.h"

#include <QList>
#include <QStringList>

namespace appkit::testing {

// Remembers the pages and files it was asked to open and answers with a set result; file icons
// are one plain icon.
class RecordingWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QUrl& fileUrl) override;
    QIcon iconForFile(const QString& path) override;

    const QList<QUrl>& openedUrls() const { return openedUrls_; }
    const QList<QUrl>& openedFiles() const { return openedFiles_; }
    const QStringList& iconRequests() const { return iconRequests_; }
    // What openUrl and openFile answer (true unless set).
    void setOpenResult(bool result) { openResult_ = result; }

private:
    QList<QUrl> openedUrls_;
    QList<QUrl> openedFiles_;
    QStringList iconRequests_;
    bool openResult_ = true;
};

} // namespace appkit::testing
