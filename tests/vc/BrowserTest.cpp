// The working-folder browser in the window: listing, entering and opening, the folder error,
// binding a folder to the task, and the file operations of the rows.
#include "BrowserFixture.h"

#include "Browser/Browser.h"
#include "Views/CusRoundButton.h"
#include "Views/ImageView.h"

#include <appkit/Localization.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

using browsertest::FileTree;
using BrowserTest = BrowserFixture;

QString name255() {
    return QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
}

TEST_F(BrowserTest, ListsNewestFirstWithoutHiddenEntries) {
    lay({{"b.txt", "b"}, {".DS_Store", "x"}, {"a/", ""}}, {"b.txt", "a"});
    showRoot();
    EXPECT_EQ(rowNames(), (QStringList{"a", "b.txt"}));
    EXPECT_TRUE(Browser::isFolderUrl(vc->filesList().at(0)));
    EXPECT_FALSE(Browser::isFolderUrl(vc->filesList().at(1)));
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), QDir(root()).dirName());
    EXPECT_TRUE(vc->goToParentFolderBtn->isEnabled());
    EXPECT_FALSE(vc->selectedItem().has_value());
    // Every row's icon comes from the desktop.
    EXPECT_TRUE(workspace.iconRequests().contains(at("b.txt")));
}

// Every character of a name survives list → URL → path → list; a row is a folder when it is a
// directory on disk, whatever its name.
TEST_F(BrowserTest, NamesSurviveTheWayThroughUrlsAndPaths) {
    const QStringList files{"my file.txt", "100%41.txt", "what?.txt",
                            "日本語.txt",  name255(),    "Makefile"};
    const QStringList folders{"a#b", "Photos.2019"};
    FileTree layout;
    for (const QString& name : files)
        layout[name] = name.toUtf8();
    for (const QString& name : folders)
        layout[name + "/"] = {};
    lay(layout);
    showRoot();
    ASSERT_EQ(vc->filesList().size(), files.size() + folders.size());
    for (int row = 0; row < vc->filesList().size(); ++row) {
        const QString name = cell(row)->textField()->stringValue();
        const bool folder = folders.contains(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(files.contains(name) || folder);
        const auto path =
            browserfs::localPathFromUrlString(vc->filesList().at(row).toString(QUrl::FullyEncoded));
        ASSERT_TRUE(path.ok());
        EXPECT_EQ(path.value(), at(name));
        EXPECT_EQ(Browser::isFolderUrl(vc->filesList().at(row)), folder);
        EXPECT_EQ(cell(row)->canAccept, folder);
        EXPECT_EQ(cell(row)->pinView()->isVisibleTo(cell(row)), folder);
    }
    vc->tableViewDoubleClicked(rowOf("a#b"));
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), "a#b");
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), at("a#b") + "/");
}

TEST_F(BrowserTest, AnEmptyFolderAndTheRoot) {
    showRoot();
    EXPECT_EQ(vc->workspaceTableView->numberOfRows(), 0);
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), QDir(root()).dirName());
    EXPECT_TRUE(vc->goToParentFolderBtn->isEnabled());

    show("/");
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), "/");
    EXPECT_GT(vc->workspaceTableView->numberOfRows(), 0);
    EXPECT_EQ(alerts.shown().size(), 1u); // only the fixture's login sheet
}

TEST_F(BrowserTest, AFolderThatCannotBeReadEndsInTheNoFolderState) {
    lay({{"file.txt", "x"}, {"locked/", ""}, {"gone/", ""}});
    ASSERT_EQ(chmod(QFile::encodeName(at("locked")).constData(), 0), 0);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"missing", [&] { show(at("missing")); }},
        {"not a folder", [&] { show(at("file.txt")); }},
        {"permission denied", [&] { show(at("locked")); }},
        {"gone when read again",
         [&] {
             show(at("gone"));
             ASSERT_TRUE(QDir(at("gone")).removeRecursively());
             vc->refreshCurrentFolder();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (geteuid() == 0 && QByteArray(c.name) == "permission denied")
            continue; // root reads every folder
        vc->setSelectedFolder(std::nullopt);
        c.act();
        ASSERT_EQ(alerts.openSheets(), 1);
        EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("WorkingFolderError"));
        EXPECT_FALSE(vc->selectedFolder().has_value());
        EXPECT_EQ(vc->workspaceTableView->numberOfRows(), 0);
        EXPECT_TRUE(vc->browser().fileItems.empty());
        EXPECT_EQ(vc->folderTitleTextField->stringValue(),
                  appkit::localized("SelectWorkingFolder"));
        EXPECT_FALSE(vc->goToParentFolderBtn->isEnabled());
        alerts.answer(appkit::AlertFirstButtonReturn);
    }
    EXPECT_TRUE(workspace.openedUrls().isEmpty());
    chmod(QFile::encodeName(at("locked")).constData(), 0755);
}

TEST_F(BrowserTest, TheErrorSheetOpensTheHelpPageOfTheProgramsLanguage) {
    show(at("missing"));
    ASSERT_EQ(alerts.openSheets(), 1);
    alerts.answer(appkit::AlertSecondButtonReturn);
    EXPECT_EQ(workspace.openedUrls(),
              QList<QUrl>{Browser::dropboxHelpPage(appkit::preferredLocalization())});
    EXPECT_NE(Browser::dropboxHelpPage("ja"), Browser::dropboxHelpPage("en"));
    EXPECT_EQ(Browser::dropboxHelpPage("de"), Browser::dropboxHelpPage("en"));
    EXPECT_EQ(Browser::dropboxHelpPage("ja").scheme(), "https");
}

TEST_F(BrowserTest, DoubleClickEntersAFolderAndOpensAFile) {
    lay({{"doc.txt", "x"}, {"Sub/inner.txt", "y"}}, {"doc.txt", "Sub"});
    showRoot();
    vc->tableViewDoubleClicked(rowOf("doc.txt"));
    EXPECT_EQ(workspace.openedFiles(), QStringList{at("doc.txt")});
    EXPECT_EQ(rowNames(), (QStringList{"Sub", "doc.txt"}));

    vc->tableViewDoubleClicked(-1);
    vc->tableViewDoubleClicked(5);
    EXPECT_EQ(rowNames(), (QStringList{"Sub", "doc.txt"}));

    vc->tableViewDoubleClicked(rowOf("Sub"));
    EXPECT_EQ(rowNames(), QStringList{"inner.txt"});
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), "Sub");
    EXPECT_TRUE(vc->goToParentFolderBtn->isEnabled());
    EXPECT_EQ(workspace.openedFiles().size(), 1);
}

// Renaming starts like in a file manager: a click on the name of the row chosen before.
TEST_F(BrowserTest, AClickOnTheNameOfTheChosenRowBeginsRenaming) {
    lay({{"a.txt", "A"}, {"b.txt", "B"}});
    showRoot();
    TextField* name = cell(rowOf("a.txt"))->textField();
    const QPoint onName(5, name->height() / 2);
    const int pause = QApplication::doubleClickInterval() + 100;
    QTest::mouseClick(name, Qt::LeftButton, {}, onName);
    EXPECT_EQ(vc->selectedItem(), vc->filesList().at(rowOf("a.txt")));
    corvtest::spin(pause);
    EXPECT_FALSE(name->isEditing());

    QTest::mouseClick(name, Qt::LeftButton, {}, onName);
    EXPECT_TRUE(corvtest::waitUntil([name] { return name->isEditing(); }));
    name->endEditing();
    EXPECT_EQ(tree(), (FileTree{{"a.txt", "A"}, {"b.txt", "B"}}));

    // A double click opens the file and renames nothing.
    corvtest::spin(pause);
    QTest::mouseDClick(name, Qt::LeftButton, {}, onName);
    corvtest::spin(pause);
    EXPECT_FALSE(name->isEditing());
    EXPECT_EQ(workspace.openedFiles(), QStringList{at("a.txt")});
}

// The folder button stores the chosen folder; a folder row's pin binds it or detaches it.
TEST_F(BrowserTest, ChoosingPinningAndDetachingTheWorkingFolder) {
    lay({{"Chosen/", ""}, {"Other/", ""}, {"file.txt", "x"}});
    chooseTask();
    vc->selectFolderClicked();
    auto* panel = vc->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    panel->close();
    // The panel's choice.
    vc->workingFolderChosen(QUrl::fromLocalFile(at("Chosen")));
    const QString chosen = browserfs::fileUrlString(at("Chosen"), true);
    EXPECT_EQ(storedFolder(), chosen);
    EXPECT_EQ(vc->selectedTaskItem->workspaceUrl, chosen);
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), at("Chosen") + "/");
    EXPECT_EQ(sounds.played(), QStringList{"Tink"});

    vc->moveUpClicked();
    const auto buttonTitle = [this](const QString& name) {
        return cell(rowOf(name))->pinButton()->text();
    };
    EXPECT_EQ(buttonTitle("Chosen"), appkit::localized("Detache"));
    EXPECT_EQ(buttonTitle("Other"), appkit::localized("SetAsWorkspace"));
    EXPECT_FALSE(cell(rowOf("file.txt"))->pinButton()->isVisibleTo(cell(rowOf("file.txt"))));

    cell(rowOf("Other"))->pinButton()->click();
    EXPECT_EQ(storedFolder(), browserfs::fileUrlString(at("Other"), true));
    EXPECT_EQ(buttonTitle("Other"), appkit::localized("Detache"));
    EXPECT_EQ(buttonTitle("Chosen"), appkit::localized("SetAsWorkspace"));
    EXPECT_EQ(sounds.played(), (QStringList{"Tink", "Tink"}));

    cell(rowOf("Other"))->pinButton()->click();
    EXPECT_EQ(storedFolder(), QString());
    EXPECT_EQ(buttonTitle("Other"), appkit::localized("SetAsWorkspace"));
    EXPECT_EQ(sounds.played().size(), 2);
    // The browser keeps showing the folder the rows were clicked in.
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), root() + "/");
}

TEST_F(BrowserTest, AFolderStoredUnderAnotherHomeIsPinnedHere) {
    // The test's own HOME has no Dropbox folder; never touch one that exists.
    if (QDir(QDir::homePath() + "/Dropbox").exists())
        GTEST_SKIP() << "HOME holds a Dropbox folder";
    const QString ours = QDir::homePath() + "/Dropbox/Clients/Acme Inc";
    ASSERT_TRUE(QDir().mkpath(ours));
    chooseTask("file:///Users/someone/Dropbox/Clients/Acme%20Inc/");
    ASSERT_TRUE(vc->selectedFolder().has_value());
    vc->moveUpClicked();
    const int row = rowOf("Acme Inc");
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row)->pinButton()->text(), appkit::localized("Detache"));
    cell(row)->pinButton()->click();
    EXPECT_EQ(storedFolder(), QString());
    QDir(QDir::homePath() + "/Dropbox").removeRecursively();
}

// Each case lays out a folder, acts on its rows and compares every file's bytes afterwards.
TEST_F(BrowserTest, FileOperations) {
    const FileTree start{{"a.txt", "A"}, {"b.txt", "B"}, {"d/", ""}, {"d/inner.txt", "I"}};
    const auto rename = [this](const QString& from, const QString& to) {
        TextField* field = cell(rowOf(from))->textField();
        field->setStringValue(to);
        vc->fileTitleDidEndEditing(field);
        return field->stringValue();
    };
    const auto withFile = [](FileTree tree, const QString& name, const QByteArray& bytes) {
        tree[name] = bytes;
        return tree;
    };
    struct Case {
        const char* name;
        FileTree before;
        std::function<void()> act;
        FileTree after;
        QStringList sounds;
        int alerts = 0; // shown by the case
    };
    const QString failedRename = QStringLiteral("The file name is not correct.");
    const Case cases[] = {
        {"delete confirmed",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("a.txt"));
             EXPECT_EQ(alerts.openSheet().informativeText(),
                       appkit::localized("DeleteInfo").arg("a.txt"));
             alerts.answer(appkit::AlertFirstButtonReturn);
         },
         browsertest::withoutPart(start, "a.txt"),
         {"Purr"},
         1},
        {"delete a folder",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("d"));
             alerts.answer(appkit::AlertFirstButtonReturn);
         },
         browsertest::withoutPart(start, "d"),
         {"Purr"},
         1},
        {"delete cancelled",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("a.txt"));
             alerts.answer(appkit::AlertSecondButtonReturn);
         },
         start,
         {},
         1},
        {"list read again under the sheet",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("a.txt"));
             browsertest::writeTree(vc->selectedFolder()->toLocalFile(), {{"z.txt", "Z"}});
             setTime(vc->selectedFolder()->toLocalFile() + "z.txt", 1'900'000'000);
             vc->refreshCurrentFolder();
             alerts.answer(appkit::AlertFirstButtonReturn);
         },
         withFile(browsertest::withoutPart(start, "a.txt"), "z.txt", "Z"),
         {"Purr"},
         1},
        {"deleting an entry that is gone",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("a.txt"));
             QFile::remove(vc->selectedFolder()->toLocalFile() + "a.txt");
             alerts.answer(appkit::AlertFirstButtonReturn);
         },
         browsertest::withoutPart(start, "a.txt"),
         {},
         1},
        {"no row", start, [&] { vc->confirmDeleteFile(-1); }, start, {}, 0},
        {"duplicate a file",
         start,
         [&] { vc->duplicateFileAtRow(rowOf("a.txt")); },
         withFile(start, "a-copy.txt", "A"),
         {},
         0},
        {"duplicate keeps inner extensions",
         {{"a.txt.txt", "T"}},
         [&] { vc->duplicateFileAtRow(rowOf("a.txt.txt")); },
         {{"a.txt.txt", "T"}, {"a.txt-copy.txt", "T"}},
         {},
         0},
        {"duplicate a folder",
         start,
         [&] { vc->duplicateFileAtRow(rowOf("d")); },
         browsertest::withCopy(start, "d", "d-copy"),
         {},
         0},
        {"duplicate onto a taken copy name",
         withFile(start, "a-copy.txt", "other"),
         [&] { vc->duplicateFileAtRow(rowOf("a.txt")); },
         withFile(start, "a-copy.txt", "other"),
         {},
         0},
        {"new folder",
         start,
         [&] { vc->makeDirectory("Sub"); },
         withFile(start, "Sub/", {}),
         {},
         0},
        {"new folder with a taken name", start, [&] { vc->makeDirectory("d"); }, start, {}, 0},
        {"new folder without a name",
         start,
         [&] { vc->makeDirectory(""); },
         withFile(start, "New folder/", {}),
         {},
         0},
        {"rename",
         start,
         [&] { EXPECT_EQ(rename("a.txt", "c.txt"), "c.txt"); },
         browsertest::withMove(start, "a.txt", "c.txt"),
         {},
         0},
        {"rename onto a taken name",
         start,
         [&] { EXPECT_EQ(rename("a.txt", "b.txt"), "a.txt"); },
         start,
         {},
         1},
        {"rename to nothing",
         start,
         [&] { EXPECT_EQ(rename("a.txt", ""), "a.txt"); },
         start,
         {},
         1},
        {"rename to a dot", start, [&] { rename("a.txt", "."); }, start, {}, 1},
        {"rename to two dots", start, [&] { rename("a.txt", ".."); }, start, {}, 1},
        {"rename with a slash", start, [&] { rename("a.txt", "../escaped"); }, start, {}, 1},
        {"rename with a NUL",
         start,
         [&] { rename("a.txt", QString::fromUtf8("x\0y", 3)); },
         start,
         {},
         1},
        {"escapes are taken literally",
         start,
         [&] {
             rename("a.txt", "%2e%2e%2fout");
             rename("b.txt", "a%41");
         },
         browsertest::withMove(browsertest::withMove(start, "a.txt", "%2e%2e%2fout"), "b.txt",
                               "a%41"),
         {},
         0},
        {"the edited row is renamed, not the selected one",
         start,
         [&] {
             vc->workspaceTableView->selectRow(rowOf("b.txt"));
             rename("a.txt", "c.txt");
         },
         browsertest::withMove(start, "a.txt", "c.txt"),
         {},
         0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = at(QStringLiteral("case%1").arg(index++));
        browsertest::writeTree(folder, c.before);
        show(folder);
        sounds.clear();
        const std::size_t shownBefore = alerts.shown().size();
        c.act();
        EXPECT_EQ(browsertest::readTree(folder), c.after)
            << browsertest::describe(browsertest::readTree(folder));
        EXPECT_EQ(sounds.played(), c.sounds);
        EXPECT_EQ(alerts.shown().size() - shownBefore, static_cast<std::size_t>(c.alerts));
        if (c.alerts == 1 && !alerts.shown().back().window) {
            EXPECT_EQ(alerts.lastAlert().messageText(), failedRename);
        }
        EXPECT_EQ(alerts.openSheets(), 0);
        // Nothing leaves the folder.
        EXPECT_EQ(browsertest::readTree(root()).count("escaped"), 0u);
        EXPECT_EQ(browsertest::readTree(root()).count("out"), 0u);
        // The rows show the folder as it is.
        QStringList names = rowNames();
        names.sort();
        QStringList expected;
        for (const auto& [relative, bytes] : c.after)
            if (!relative.chopped(1).contains('/'))
                expected << (relative.endsWith('/') ? relative.chopped(1) : relative);
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

} // namespace
