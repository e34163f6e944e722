#include "App/desktop/DesktopSetup.h"

#include <appkit/Localization.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>

#include <cerrno>
#include <iterator>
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

// The light palette the window's panels are drawn for, every colour of every group given: a
// colour left out would be taken from the desktop's theme.
QPalette ownPalette() {
    struct Colours {
        QPalette::ColorRole role;
        QRgb enabled; // active and inactive
        QRgb disabled;
    };
    static constexpr Colours colours[] = {
        {QPalette::WindowText, 0xff000000, 0xffbebebe},
        {QPalette::Button, 0xffefefef, 0xffefefef},
        {QPalette::Light, 0xffffffff, 0xffffffff},
        {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
        {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
        {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
        {QPalette::Text, 0xff000000, 0xffbebebe},
        {QPalette::BrightText, 0xffffffff, 0xffffffff},
        {QPalette::ButtonText, 0xff000000, 0xffbebebe},
        {QPalette::Base, 0xffffffff, 0xffefefef},
        {QPalette::Window, 0xffefefef, 0xffefefef},
        {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},
        {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
        {QPalette::Link, 0xff0000ff, 0xff0000ff},
        {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
        {QPalette::NoRole, 0xff000000, 0xff000000},
        {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000},
        {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    static_assert(std::size(colours) == QPalette::NColorRoles, "a colour for every role");
    QPalette palette;
    for (const Colours& c : colours) {
        const QColor enabled = QColor::fromRgba(c.enabled);
        palette.setColor(QPalette::Active, c.role, enabled);
        palette.setColor(QPalette::Inactive, c.role, enabled);
        palette.setColor(QPalette::Disabled, c.role, QColor::fromRgba(c.disabled));
    }
    return palette;
}

// Fusion, holding fixed what it would otherwise take from the desktop's theme: its palette
// (under a dark desktop Fusion's own is dark) and the order of dialog buttons (alerts keep their
// first answer on the left and Cancel on the right).
class OwnStyle : public QProxyStyle {
public:
    OwnStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    QPalette standardPalette() const override { return ownPalette(); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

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
    // The window's panels draw their own fixed colours; the lists, fields, menus and sheets take
    // the palette. Both stay as designed whatever the desktop's theme.
    QApplication::setStyle(new OwnStyle);
    QApplication::setPalette(QApplication::style()->standardPalette());
}

} // namespace desktop
