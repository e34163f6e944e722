// The window under a dark desktop theme. The desktop's own GTK theme plugin draws the window,
// its sheets, menus, file list and deadline picker on an X server of the test's own; every image
// must be the one drawn with no desktop theme at all, the sheets keep their button order and the
// folder chooser is the program's own.
#include "VcFixture.h"

#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"
#include "App/desktop/DesktopSetup.h"
#include "Browser/FileUrls.h"
#include "TestSupport.h"
#include "VC/DatePicker.h"
#include "VC/SelectDestinationForDuplicationVC.h"
#include "Views/DesktopControls.h"

#include <appkit/Alert.h>
#include <appkit/AlertBox.h>

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <typeinfo>

namespace {

// Where a run of WindowLook.Shots saves its images; unset when the test binary runs on its own.
constexpr char kShotsVariable[] = "CORV_LOOK_SHOTS";
// What a run tells the comparing test besides its images, one "key=value" a line.
constexpr char kFactsFile[] = "facts.txt";

const char* const kShots[] = {"window",          "file-table",        "date-picker",
                              "alert-sheet",     "duplication-sheet", "task-menu",
                              "application-menu"};

QString shotsFolder() {
    return qEnvironmentVariable(kShotsVariable);
}

// ---- One run: the window and its parts drawn by whatever desktop theme the run was given ------

class WindowLook : public VcFixture {
protected:
    void SetUp() override {
        if (shotsFolder().isEmpty())
            GTEST_SKIP() << "drawn by DarkDesktop.* on an X server of its own";
        QFile maps(QStringLiteral("/proc/self/maps"));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        facts["gtk-theme-loaded"] = maps.readAll().contains("libqgtk3") ? "yes" : "no";
        // The desktop's palette, before the program puts its own in place.
        facts["desktop-window-lightness"] =
            QString::number(QApplication::palette().color(QPalette::Window).lightness());

        // As the program starts: its name and icon (which its alerts show), then its look.
        desktop::applyDesktopIdentity();
        desktop::applyOwnLook();
        // The size of type is the desktop's to choose (the window makes room for it); both runs
        // use the same, so that the images differ only in what must not follow the theme.
        QFont type(QStringLiteral("DejaVu Sans"));
        type.setPointSize(9);
        QApplication::setFont(type);
        // No hover: the pointer rests outside the window.
        QCursor::setPos(QApplication::primaryScreen()->geometry().bottomRight());

        VcFixture::SetUp();
        vc.reset();
        content = new Controller;
        window.reset(MainStoryboard::instantiateInitialController(content));
        window->move(0, 0);
        window->resize(1180, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
        alerts.answer(appkit::AlertSecondButtonReturn);
    }
    void TearDown() override {
        window.reset();
        VcFixture::TearDown();
    }

    // A client whose first task works in a folder of files, that task chosen, the clock at a
    // fixed moment and the deadline picker open.
    void showData() {
        const QString folder = QDir::home().filePath(QStringLiteral("Logo sketches"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/drafts")));
        // The list shows the newest first: one time for every entry leaves the names to order
        // it, the same in both runs however the clock ticked while they were made.
        const auto made = std::filesystem::file_time_type::clock::now();
        for (const char* name :
             {"brief.pdf", "sketch-1.png", "sketch-2.png", "notes.txt", "drafts"}) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            QFile file(path);
            ASSERT_TRUE(QFileInfo(path).isDir() || file.open(QIODevice::WriteOnly)) << name;
            file.close();
            std::error_code failed;
            std::filesystem::last_write_time(path.toStdString(), made, failed);
            ASSERT_FALSE(failed) << name << ": " << failed.message();
        }
        const ClientItem client = addClient(QStringLiteral("Blue Harbor"));
        addClient(QStringLiteral("Cedar & Sons"));
        addTask(client.id, QStringLiteral("Logo sketches"), false, daysFromNow(3),
                QStringLiteral("Three directions, black and white first."),
                browserfs::fileUrlString(folder, true));
        addTask(client.id, QStringLiteral("Invoice March"), false, daysFromNow(1));
        addTask(client.id, QStringLiteral("Kick-off meeting"), true);
        showFirstTask(*content);
        ASSERT_TRUE(waitForRows(content->workspaceTableView, 5));

        content->datePicker->setDateValue(QDateTime(QDate(2024, 3, 9), QTime(17, 30)));
        setLayerOpacity(content->datePickerBaseView, 1);
        content->datePickerBaseView->show();
    }

    void save(QWidget* widget, const char* name) {
        // A blinking caret would draw in one run and not in the other.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        corvtest::spin(50);
        EXPECT_TRUE(
            widget->grab().save(QDir(shotsFolder()).filePath(name + QStringLiteral(".png"))))
            << name;
    }

    // The menu as it opens, drawn whole.
    void saveMenu(QMenu* menu, const char* name) {
        ASSERT_NE(menu, nullptr) << name;
        menu->popup(window->mapToGlobal(QPoint(300, 200)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << name;
        save(menu, name);
        menu->hide();
    }

    // The buttons' names as they stand, from left to right.
    static QString leftToRight(QList<QAbstractButton*> buttons,
                               const std::function<QString(QAbstractButton*)>& nameOf) {
        std::sort(buttons.begin(), buttons.end(),
                  [](const QAbstractButton* a, const QAbstractButton* b) {
                      return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
                  });
        QStringList names;
        for (QAbstractButton* button : buttons)
            names << nameOf(button);
        return names.join(' ');
    }

    void writeFacts() {
        QFile file(QDir(shotsFolder()).filePath(QString::fromLatin1(kFactsFile)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&file);
        for (const auto& [key, value] : facts)
            out << key << '=' << value << '\n';
    }

    std::unique_ptr<MyWindowController> window;
    Controller* content = nullptr;
    std::map<QString, QString> facts;
};

TEST_F(WindowLook, Shots) {
    showData();
    save(window.get(), "window");
    save(content->workspaceTableView, "file-table");
    save(content->datePickerBaseView, "date-picker");

    // An alert sheet of three answers, and the order in which its buttons stand, left to right.
    appkit::Alert alert;
    alert.setMessageText(QStringLiteral("Delete \"notes.txt\"?"));
    alert.setInformativeText(QStringLiteral("The file is moved to the trash."));
    for (const char* title : {"Delete", "Cancel", "Keep a copy"})
        alert.addButton(QString::fromLatin1(title));
    appkit::AlertBox box(alert, window.get());
    box.setWindowModality(Qt::WindowModal);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    save(&box, "alert-sheet");
    facts["alert-button-order"] =
        leftToRight(box.findChildren<QAbstractButton*>(), [](QAbstractButton* button) {
            return button->objectName().remove(QStringLiteral("alertButton"));
        });
    box.findChild<QPushButton*>(appkit::AlertBox::buttonObjectName(appkit::AlertSecondButtonReturn))
        ->click();

    content->duplicateTaskClicked(1);
    ASSERT_TRUE(content->selectDestinationVC);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content->selectDestinationVC));
    save(content->selectDestinationVC, "duplication-sheet");
    content->selectDestinationVC->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();

    saveMenu(content->taskRowMenu, "task-menu");
    saveMenu(window->menuBar()->actions().value(0)->menu(), "application-menu");

    // The folder chooser: whether the program draws it (a desktop's own panel would show in the
    // desktop's colours), and the order of its buttons.
    content->selectFolderClicked();
    auto* chooser = window->findChild<QFileDialog*>();
    ASSERT_NE(chooser, nullptr);
    const bool drawn = chooser->isVisible() && !chooser->testAttribute(Qt::WA_DontShowOnScreen);
    facts["folder-chooser-drawn-by-program"] = drawn ? "yes" : "no";
    if (const auto* buttons = chooser->findChild<QDialogButtonBox*>(); drawn && buttons)
        // By role: their texts are the desktop's ("Cancel" or "&Cancel").
        facts["folder-chooser-button-order"] =
            leftToRight(buttons->buttons(), [buttons](QAbstractButton* button) {
                return QString::number(buttons->standardButton(button), 16);
            });
    // Whether its entries' kinds are the program's ("Folder" in the user's language).
    const QAbstractFileIconProvider* kinds = chooser->iconProvider();
    facts["folder-chooser-kinds-by-program"] =
        kinds && typeid(*kinds) != typeid(QFileIconProvider) ? "yes" : "no";
    chooser->reject();
    writeFacts();
}

// ---- The comparison: one run with no desktop theme, one under the dark GTK theme -------------

// An X server of the test's own: it picks a free display itself and lets in only those who hold
// its cookie. Stopped by its process when the object dies.
class PrivateXServer {
public:
    explicit PrivateXServer(const QString& folder)
        : serverAuth_(QDir(folder).filePath(QStringLiteral("server.xauth"))),
          clientAuth_(QDir(folder).filePath(QStringLiteral("client.xauth"))) {}
    ~PrivateXServer() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
            server_.waitForFinished(5000);
        }
    }

    // Empty when the server runs; otherwise what went wrong.
    QString start() {
        // 16 random bytes as 32 hex digits (xauth takes only an even count).
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        const QByteArray cookie =
            QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
        // The server takes every cookie in its file, whatever display the entry names.
        if (QString failed = addCookie(serverAuth_, QStringLiteral(":0"), cookie);
            !failed.isEmpty())
            return failed;
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-auth"), serverAuth_, QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x800x24")});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start();
        if (!server_.waitForStarted(5000))
            return QStringLiteral("Xvfb does not start (Debian package xvfb): ") +
                   server_.errorString();
        // The server writes its display number once it accepts clients.
        QByteArray number;
        const QDeadlineTimer deadline(20000);
        while (!number.contains('\n') && !deadline.hasExpired() &&
               server_.state() == QProcess::Running) {
            server_.waitForReadyRead(200);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb named no display: ") +
                   QString::fromLocal8Bit(server_.readAllStandardError());
        display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return addCookie(clientAuth_, display_, cookie);
    }

    QString display() const { return display_; }
    QString authority() const { return clientAuth_; }

private:
    static QString addCookie(const QString& file, const QString& display,
                             const QByteArray& cookie) {
        QProcess xauth;
        xauth.start(QStringLiteral("xauth"),
                    {QStringLiteral("-q"), QStringLiteral("-f"), file, QStringLiteral("add"),
                     display, QStringLiteral("."), QString::fromLatin1(cookie)});
        if (!xauth.waitForFinished(10000) || xauth.exitStatus() != QProcess::NormalExit ||
            xauth.exitCode() != 0)
            return QStringLiteral("xauth (Debian package xauth) failed: ") + xauth.errorString() +
                   QString::fromLocal8Bit(xauth.readAllStandardError());
        return {};
    }

    QProcess server_;
    QString serverAuth_;
    QString clientAuth_;
    QString display_;
};

class DarkDesktop : public ::testing::Test {
protected:
    struct Run {
        QString folder; // its images and facts
        std::map<QString, QString> facts;

        QString fact(const char* key) const {
            const auto found = facts.find(QString::fromLatin1(key));
            return found == facts.end() ? QString() : found->second;
        }
    };

    // WindowLook.Shots in a process of its own on the X server, with a home and runtime folder
    // of its own and the desktop theme that `theme` names.
    Run shoot(const QString& name, const QProcessEnvironment& theme) {
        Run run{QStringLiteral(CORV_SCREENSHOT_DIR "/dark-desktop/") + name, {}};
        EXPECT_TRUE(QDir().mkpath(run.folder));
        for (const QString& old : QDir(run.folder).entryList(QDir::Files))
            QFile::remove(QDir(run.folder).filePath(old));
        const QDir folder(scratch.file(name));
        EXPECT_TRUE(folder.mkpath(QStringLiteral("home")));
        EXPECT_TRUE(folder.mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing of the desktop the tests were started from.
        for (const char* variable : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "GTK_THEME",
                                     "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(variable));
        const QString home = folder.filePath(QStringLiteral("home"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), server->display());
        environment.insert(QStringLiteral("XAUTHORITY"), server->authority());
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           folder.filePath(QStringLiteral("runtime")));
        // No accessibility bus to look for.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(kShotsVariable), run.folder);
        environment.insert(theme);

        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WindowLook.Shots")});
        const bool finished = child.waitForFinished(120000);
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << name.toStdString() << " run failed:\n"
            << output.toStdString();
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
        }

        QFile facts(QDir(run.folder).filePath(QString::fromLatin1(kFactsFile)));
        EXPECT_TRUE(facts.open(QIODevice::ReadOnly | QIODevice::Text)) << output.toStdString();
        for (const QString& line : QString::fromUtf8(facts.readAll()).split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                run.facts[line.left(equals)] = line.mid(equals + 1);
        }
        return run;
    }

    // How many pixels differ, with the first that does; a picture of the differences is saved
    // beside the dark run's image.
    static std::string difference(const Run& plain, const Run& dark, const char* name) {
        const QString file = QString::fromLatin1(name) + QStringLiteral(".png");
        const QImage a =
            QImage(QDir(plain.folder).filePath(file)).convertToFormat(QImage::Format_RGB32);
        const QImage b =
            QImage(QDir(dark.folder).filePath(file)).convertToFormat(QImage::Format_RGB32);
        if (a.isNull() || b.isNull())
            return "missing image";
        if (a.size() != b.size())
            return QStringLiteral("size %1x%2 without a theme, %3x%4 under the dark theme")
                .arg(a.width())
                .arg(a.height())
                .arg(b.width())
                .arg(b.height())
                .toStdString();
        QImage marks(a.size(), QImage::Format_RGB32);
        marks.fill(Qt::white);
        int count = 0;
        QString first;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) == b.pixel(x, y))
                    continue;
                marks.setPixel(x, y, qRgb(255, 0, 0));
                if (count++ == 0)
                    first = QStringLiteral(" first at (%1, %2): %3 without a theme, %4 under it")
                                .arg(x)
                                .arg(y)
                                .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
            }
        if (count == 0)
            return {};
        marks.save(QDir(dark.folder)
                       .filePath(QString::fromLatin1(name) + QStringLiteral("-differences.png")));
        return QStringLiteral("%1 of %2 pixels differ;%3")
            .arg(count)
            .arg(a.width() * a.height())
            .arg(first)
            .toStdString();
    }

    void SetUp() override {
        if (!shotsFolder().isEmpty())
            GTEST_SKIP() << "a run of WindowLook.Shots";
        server = std::make_unique<PrivateXServer>(scratch.path());
        const QString failed = server->start();
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    corvtest::ScratchDir scratch;
    std::unique_ptr<PrivateXServer> server;
};

TEST_F(DarkDesktop, TheWindowItsSheetsAndMenusLookAsWithoutATheme) {
    QProcessEnvironment noTheme;
    noTheme.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("generic"));
    QProcessEnvironment darkTheme;
    darkTheme.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    darkTheme.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    const Run plain = shoot(QStringLiteral("no-theme"), noTheme);
    const Run dark = shoot(QStringLiteral("dark-theme"), darkTheme);

    // The runs had the desktops they were meant to have.
    EXPECT_EQ(plain.fact("gtk-theme-loaded"), "no");
    ASSERT_EQ(dark.fact("gtk-theme-loaded"), "yes")
        << "the GTK theme for Qt is missing (Debian package qt6-gtk-platformtheme)";
    EXPECT_GT(plain.fact("desktop-window-lightness").toInt(), 200);
    EXPECT_LT(dark.fact("desktop-window-lightness").toInt(), 100);

    for (const char* shot : kShots)
        EXPECT_EQ(difference(plain, dark, shot), "") << shot;
    // First answer, third, then Cancel, whatever the desktop's habit.
    EXPECT_EQ(plain.fact("alert-button-order"), QStringLiteral("1000 1002 1001"));
    EXPECT_EQ(dark.fact("alert-button-order"), plain.fact("alert-button-order"));
    EXPECT_EQ(plain.fact("folder-chooser-drawn-by-program"), "yes");
    EXPECT_EQ(dark.fact("folder-chooser-drawn-by-program"), "yes");
    EXPECT_EQ(dark.fact("folder-chooser-button-order"), plain.fact("folder-chooser-button-order"));
    EXPECT_EQ(plain.fact("folder-chooser-kinds-by-program"), "yes");
    EXPECT_EQ(dark.fact("folder-chooser-kinds-by-program"), "yes");
}

} // namespace
