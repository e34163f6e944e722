#pragma once

#include "appkit/Workspace.h"

#include <QFileIconProvider>

namespace appkit {

// Opens pages and files through the desktop's settings (QDesktopServices) and takes file icons
// from the desktop's icon theme.
class QtWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QUrl& fileUrl) override;
    QIcon iconForFile(const QString& path) override;

private:
    QFileIconProvider icons_;
};

} // namespace appkit
