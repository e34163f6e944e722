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
    // Opens a file or folder with its default application. It is named by its file URL, which
    // keeps every byte of its name (a path as text cannot hold bytes that are not UTF-8).
    virtual bool openFile(const QUrl& fileUrl) = 0;
    virtual QIcon iconForFile(const QString& path) = 0;

    static Workspace& shared();
    // Installs `workspace` for the whole process (nullptr: the Qt one); returns the one before.
    static Workspace* setShared(Workspace* workspace);
};

} // namespace appkit
