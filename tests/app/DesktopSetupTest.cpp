// The program on the desktop: its names and icon agree with its installed entry and metainfo,
// its alerts show its icon, and it makes its own runtime folder when the session has none.
#include "App/desktop/DesktopSetup.h"

#include "TestSupport.h"

#include <appkit/Alert.h>
#include <appkit/AlertBox.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the file's text decoded as UTF-8, or an empty string when it cannot be opened, so the
// tests below fail on their ASSERT_FALSE naming the path rather than on comparisons with empty
// values.
QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The value of `key` in the [Desktop Entry] group, untranslated.
QString entryValue(const QString& entry, const QString& key) {
    // The key is put into the pattern as it stands, so it must hold no regular-expression
    // characters. MultilineOption lets ^ and $ match at each line. The first matching line in the
    // whole text wins. A translated key such as "Name[de]=" never matches, because "=" must follow
    // the key directly.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// Captures the text of the first element of that name, attributes allowed, whose content holds no
// nested tag; an absent element gives an empty string.
QString elementText(const QString& xml, const QString& element) {
    const QRegularExpression tag(QStringLiteral("<%1[^>]*>([^<]*)</%1>").arg(element));
    return tag.match(xml).captured(1);
}

// QImage equality also compares formats, so both sides are converted to ARGB32 before their pixels
// are compared.
QImage imageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// SetUp applies the program's desktop identity before each test; TearDown clears the window icon
// again so no later test inherits it.
class DesktopSetupTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::applyDesktopIdentity(); }
    void TearDown() override { QApplication::setWindowIcon(QIcon()); }
};

// The id must have three dot-separated parts, the first two lowercase letters only, the last
// letters of either case, such as "org.example.App"; the entry file's name without ".desktop" must
// equal it.
TEST_F(DesktopSetupTest, TheEntryAndMetainfoNameTheProgramItsWindowAndItsIcon) {
    EXPECT_EQ(QGuiApplication::desktopFileName(), desktop::applicationId());
    EXPECT_TRUE(
        desktop::applicationId().contains(QRegularExpression("^[a-z]+\\.[a-z]+\\.[A-Za-z]+$")))
        << desktop::applicationId().toStdString();

    const QString entry = readFile(QStringLiteral(CORV_DESKTOP_ENTRY));
    ASSERT_FALSE(entry.isEmpty()) << CORV_DESKTOP_ENTRY;
    EXPECT_EQ(QFileInfo(QStringLiteral(CORV_DESKTOP_ENTRY)).completeBaseName(),
              desktop::applicationId());
    // The desktop matches the window to its entry by the window's class, the application name.
    EXPECT_EQ(entryValue(entry, "StartupWMClass"), QApplication::applicationName());
    // Exec is compared with the bare application name, so the entry launches the binary by name
    // with no arguments or field codes.
    EXPECT_EQ(entryValue(entry, "Exec"), QApplication::applicationName());
    EXPECT_EQ(entryValue(entry, "Icon"), desktop::applicationId());
    EXPECT_EQ(entryValue(entry, "Categories"), "Office;ProjectManagement;");

    const QString metainfo = readFile(QStringLiteral(CORV_METAINFO));
    ASSERT_FALSE(metainfo.isEmpty()) << CORV_METAINFO;
    // The metainfo's launchable must be the entry's file name, the id plus ".desktop", and its
    // binary the same name that Exec runs.
    EXPECT_EQ(elementText(metainfo, "id"), desktop::applicationId());
    EXPECT_EQ(elementText(metainfo, "launchable"), desktop::applicationId() + ".desktop");
    EXPECT_EQ(elementText(metainfo, "binary"), QApplication::applicationName());

    // Dialogs are titled with the name people read, the entry's and the metainfo's.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), entryValue(entry, "Name"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), elementText(metainfo, "name"));
}

// Each size must come back at exactly that size, so the icon has to supply or scale to 16, 48 and
// 256 pixels.
TEST_F(DesktopSetupTest, TheWindowIconIsTheProgramsOwnDrawing) {
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 48, 256}) {
        const QImage image = imageOf(icon.pixmap(size, size));
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // A rounded tile: clear at the corner, opaque in the middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
    // mkpath comes first because saving into a folder that does not exist fails; the saved images
    // are kept for viewing.
    QDir().mkpath(QStringLiteral(CORV_SCREENSHOT_DIR));
    EXPECT_TRUE(icon.pixmap(256, 256).save(QStringLiteral(CORV_SCREENSHOT_DIR "/icon-256.png")));
    EXPECT_TRUE(icon.pixmap(32, 32).save(QStringLiteral(CORV_SCREENSHOT_DIR "/icon-32.png")));
}

// The window is shown and exposed first so the alert has a window to attach its sheet to. An alert
// with no style set must show the window icon, a critical one the style's warning icon, both
// compared at 48 pixels.
TEST_F(DesktopSetupTest, AnAlertOfDefaultStyleShowsTheProgramsIconACriticalOneAWarningSign) {
    QWidget window;
    window.resize(480, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* name;
        std::optional<appkit::AlertStyle> style;
        QIcon expected;
    };
    const Case cases[] = {
        {"alert-default", std::nullopt, QApplication::windowIcon()},
        {"alert-critical", appkit::AlertStyle::Critical,
         window.style()->standardIcon(QStyle::SP_MessageBoxWarning)},
    };
    for (const Case& c : cases) {
        appkit::Alert alert;
        alert.setMessageText(QStringLiteral("Signed in"));
        alert.setInformativeText(
            QStringLiteral("Welcome back. Press Done to load your clients and tasks."));
        alert.addButton(QStringLiteral("Done"));
        if (c.style)
            alert.setAlertStyle(*c.style);
        // The answer is not needed here; the box is found afterwards as the active modal widget.
        alert.beginSheetModalForWindow(&window, [](int) {});
        appkit::AlertBox* box = nullptr;
        ASSERT_TRUE(corvtest::waitUntil([&] {
            box = qobject_cast<appkit::AlertBox*>(QApplication::activeModalWidget());
            return box != nullptr;
        })) << c.name;
        const auto* icon = box->findChild<QLabel*>(QStringLiteral("alertIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(imageOf(icon->pixmap()), imageOf(c.expected.pixmap(48, 48))) << c.name;

        corvtest::spin(50);
        // The box is grabbed after a short wait and saved under the case's name.
        EXPECT_TRUE(box->grab().save(QStringLiteral(CORV_SCREENSHOT_DIR "/%1.png").arg(c.name)));
        // Clicking the first button answers the sheet. The flush of deferred deletions then
        // removes any box deleted later, so the next case does not find the old box as the active
        // modal widget.
        box->findChild<QPushButton*>(
               appkit::AlertBox::buttonObjectName(appkit::AlertFirstButtonReturn))
            ->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// lstat reads a link's own mode rather than its target's; the mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type. A missing path gives 0, which fails every 0700
// check.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The dark palette is set on the application before applyOwnLook runs, and the widgets are made
// afterwards so they take the resulting palette. Lightness runs 0 to 255: Base must be above 230,
// Window above 200, and both text roles below 60.
TEST_F(DesktopSetupTest, TheProgramsOwnLookHoldsUnderADarkDesktopTheme) {
    // A dark theme's palette, as the desktop hands it to the program.
    QPalette dark(QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);

    desktop::applyOwnLook();
    // The lists and fields, which take the palette, stay light with dark text like the panels.
    QListView list;
    QLineEdit field;
    for (const QWidget* widget : std::initializer_list<const QWidget*>{&list, &field}) {
        const QPalette& palette = widget->palette();
        EXPECT_GT(palette.color(QPalette::Base).lightness(), 230);
        EXPECT_GT(palette.color(QPalette::Window).lightness(), 200);
        EXPECT_LT(palette.color(QPalette::Text).lightness(), 60);
        EXPECT_LT(palette.color(QPalette::WindowText).lightness(), 60);
    }
}

// The folder is made inside the given path, named "runtime-" plus a suffix, with mode 0700. The
// same name is expected again on a later call and in other folders, which the link and file cases
// below rely on.
TEST(RuntimeFolder, IsMadePrivateOrRefused) {
    corvtest::ScratchDir temp;
    const QString made = desktop::privateRuntimeFolder(temp.path());
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(QFileInfo(made).dir(), QDir(temp.path()));
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith("runtime-"));
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(modeOf(made), 0700u);

    // Ours but open to others: closed again, and used.
    ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), 0755), 0);
    EXPECT_EQ(desktop::privateRuntimeFolder(temp.path()), made);
    EXPECT_EQ(modeOf(made), 0700u);

    // A link (it could lead anywhere) or a file in its place: refused.
    corvtest::ScratchDir linked;
    corvtest::ScratchDir elsewhere;
    // Puts a symbolic link, pointing at another scratch folder, where the runtime folder would be
    // made.
    ASSERT_TRUE(
        QFile::link(elsewhere.path(), QFileInfo(made).fileName().prepend(linked.path() + "/")));
    EXPECT_EQ(desktop::privateRuntimeFolder(linked.path()), QString());
    corvtest::ScratchDir withFile;
    QFile file(QDir(withFile.path()).filePath(QFileInfo(made).fileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(desktop::privateRuntimeFolder(withFile.path()), QString());
}

// Both variables are saved and restored at the end, and TMPDIR points at a scratch folder. With
// XDG_RUNTIME_DIR set, prepareRuntimeFolder leaves it as it is. Once it is unset, the variable
// must name the private folder made under TMPDIR, with mode 0700.
TEST(RuntimeFolder, IsSetOnlyWhenTheSessionHasNone) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    corvtest::ScratchDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));

    desktop::prepareRuntimeFolder();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), saved);

    qunsetenv("XDG_RUNTIME_DIR");
    desktop::prepareRuntimeFolder();
    const QString set = qEnvironmentVariable("XDG_RUNTIME_DIR");
    EXPECT_EQ(set, desktop::privateRuntimeFolder(temp.path()));
    EXPECT_EQ(modeOf(set), 0700u);

    qputenv("XDG_RUNTIME_DIR", saved);
    qputenv("TMPDIR", savedTemp);
}

} // namespace
