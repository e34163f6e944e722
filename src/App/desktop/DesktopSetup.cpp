#include "App/desktop/DesktopSetup.h"

#include <appkit/Localization.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

QString userName() {
    const uid_t uid = ::geteuid();
    if (const passwd* entry = ::getpwuid(uid))
        return QFile::decodeName(entry->pw_name);
    return QString::number(uid);
}

} // namespace

QString applicationId() {
    return QStringLiteral(CORV_APP_ID);
}

QString privateRuntimeFolder(const QString& tempFolder) {
    const QString folder = QDir(tempFolder).filePath(QStringLiteral("runtime-") + userName());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Not through a link, and only a folder of our own: another user's could read our socket.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return folder;
}

void prepareRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = privateRuntimeFolder(QDir::tempPath());
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

void applyDesktopIdentity() {
    QApplication::setApplicationName(QStringLiteral(CORV_APP_NAME));
    // Dialog titles show this name rather than the executable's.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(CORV_APP_DISPLAY_NAME));
    // Names the window on Wayland, and ties it to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(applicationId());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/corvantis.svg")));
    // Present only where the program is installed; the built-in texts serve otherwise.
    appkit::setLocalizationFolder(QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral(CORV_TRANSLATIONS_FROM_BIN)));
    // Qt's own dialogs (the folder chooser) in the window's language.
    appkit::installQtTranslations(appkit::preferredLocalization());
}

void applyOwnLook() {
    // The window's panels draw their own fixed colours; the lists, fields and dialogs take the
    // palette. A desktop theme's palette (a dark one above all) would set the two apart, so the
    // program keeps one style and that style's own palette whatever the desktop's theme.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setPalette(QApplication::style()->standardPalette());
}

} // namespace desktop
