#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>

namespace appkit {

// The desktop around the program: the default browser, the default application of a file and
// the icons the desktop gives files.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens a web page in the default browser; false when no browser took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens a file or folder (a plain path) with its default application.
    virtual bool openFile(const QString& path) = 0;
    virtual QIcon iconForFile(const QString& path) = 0;

    static Workspace& shared();
    // Installs `workspace` for the whole process (nullptr: the Qt one); returns the one before.
    static Workspace* setShared(Workspace* workspace);
};

} // namespace appkit
