// The working-folder browser in the window: listing, entering and opening, the folder error,
// binding a folder to the task, and the file operations of the rows.
#include "BrowserFixture.h"
#include "StdoutCapture.h"

#include "Browser/Browser.h"
#include "Views/CusRoundButton.h"
#include "Views/ImageView.h"

#include <appkit/Localization.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using browsertest::FileTree;
using BrowserTest = BrowserFixture;

QString name255() {
    // 251 letters plus ".txt" make 255 characters, all ASCII and so also 255 bytes, the common
    // upper limit for one name on disk; the row must still list, convert and come back unchanged.
    return QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
}

TEST_F(BrowserTest, ListsNewestFirstWithoutHiddenEntries) {
    // ".DS_Store" is laid out on disk but starts with a dot, so it must not reach the rows; only
    // "a" and "b.txt" may show, the folder first as the newer entry.
    lay({{"b.txt", "b"}, {".DS_Store", "x"}, {"a/", ""}}, {"b.txt", "a"});
    showRoot();
    EXPECT_EQ(rowNames(), (QStringList{"a", "b.txt"}));
    // filesList() is in row order, so index 0 is the folder "a" and index 1 the file "b.txt".
    EXPECT_TRUE(Browser::isFolderUrl(vc->filesList().at(0)));
    EXPECT_FALSE(Browser::isFolderUrl(vc->filesList().at(1)));
    // The title is the last path component of the shown folder, not its full path.
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), QDir(root()).dirName());
    // The fixture root is not "/", so there is a parent to go to and the button stays enabled.
    EXPECT_TRUE(vc->goToParentFolderBtn->isEnabled());
    // Showing a folder chooses no row by itself.
    EXPECT_FALSE(vc->selectedItem().has_value());
    // Every row's icon comes from the desktop.
    EXPECT_TRUE(workspace.iconRequests().contains(at("b.txt")));
}

// Every character of a name survives list → URL → path → list; a row is a folder when it is a
// directory on disk, whatever its name.
TEST_F(BrowserTest, NamesSurviveTheWayThroughUrlsAndPaths) {
    // Each file name holds something a URL treats specially: a space, a percent escape, a question
    // mark, non-ASCII letters, the longest name, and no extension at all.
    const QStringList files{"my file.txt", "100%41.txt", "what?.txt",
                            "日本語.txt",  name255(),    "Makefile"};
    // "#" would start a URL fragment, and the dot in the second folder makes it look like a file
    // with an extension although it is a directory.
    const QStringList folders{"a#b", "Photos.2019"};
    FileTree layout;
    for (const QString& name : files)
        layout[name] = name.toUtf8();
    for (const QString& name : folders)
        layout[name + "/"] = {};
    lay(layout);
    showRoot();
    // Asserting the count first keeps the row loop below within filesList().
    ASSERT_EQ(vc->filesList().size(), files.size() + folders.size());
    for (int row = 0; row < vc->filesList().size(); ++row) {
        const QString name = cell(row)->textField()->stringValue();
        const bool folder = folders.contains(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(files.contains(name) || folder);
        // The row's URL goes out as a fully encoded string and back to a path; the path must equal
        // the laid-out one byte for byte.
        const auto path =
            browserfs::localPathFromUrlString(vc->filesList().at(row).toString(QUrl::FullyEncoded));
        ASSERT_TRUE(path.ok());
        EXPECT_EQ(path.value(), at(name));
        EXPECT_EQ(Browser::isFolderUrl(vc->filesList().at(row)), folder);
        // Only folder cells accept drops.
        EXPECT_EQ(cell(row)->canAccept, folder);
        // The pin control is shown only on folder rows.
        EXPECT_EQ(cell(row)->pinView()->isVisibleTo(cell(row)), folder);
    }
    // Entering "a#b" must keep the whole name and not stop at "#".
    vc->tableViewDoubleClicked(rowOf("a#b"));
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), "a#b");
    // The selected folder's local path carries a trailing "/".
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), at("a#b") + "/");
}

TEST_F(BrowserTest, AnEmptyFolderAndTheRoot) {
    showRoot();
    // Nothing was laid out, so the fixture root lists no rows.
    EXPECT_EQ(vc->workspaceTableView->numberOfRows(), 0);
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), QDir(root()).dirName());
    EXPECT_TRUE(vc->goToParentFolderBtn->isEnabled());

    // The file-system root is shown by the same path and must list its real entries.
    show("/");
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), "/");
    EXPECT_GT(vc->workspaceTableView->numberOfRows(), 0);
    // Neither the empty folder nor "/" raises the working-folder error sheet.
    EXPECT_EQ(alerts.shown().size(), 1u); // only the fixture's login sheet
}

TEST_F(BrowserTest, AFolderThatCannotBeReadEndsInTheNoFolderState) {
    lay({{"file.txt", "x"}, {"locked/", ""}, {"gone/", ""}});
    // Mode 0 makes "locked" unreadable for a normal user; the last line of the test restores it so
    // the fixture can remove the tree.
    ASSERT_EQ(chmod(QFile::encodeName(at("locked")).constData(), 0), 0);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // Four ways the shown folder can fail: it never existed, it is a file, it cannot be read, or
    // it vanishes between two reads.
    const Case cases[] = {
        {"missing", [&] { show(at("missing")); }},
        {"not a folder", [&] { show(at("file.txt")); }},
        {"permission denied", [&] { show(at("locked")); }},
        {"gone when read again",
         [&] {
             show(at("gone"));
             // The folder was listed fine first, so the error must come from reading it again on
             // refresh.
             ASSERT_TRUE(QDir(at("gone")).removeRecursively());
             vc->refreshCurrentFolder();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (geteuid() == 0 && QByteArray(c.name) == "permission denied")
            continue; // root reads every folder
        // Each case starts from no selected folder, so what an earlier case left behind cannot
        // count.
        vc->setSelectedFolder(std::nullopt);
        c.act();
        // Exactly one sheet: the error must not stack a second sheet on top of a first.
        ASSERT_EQ(alerts.openSheets(), 1);
        EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("WorkingFolderError"));
        EXPECT_FALSE(vc->selectedFolder().has_value());
        EXPECT_EQ(vc->workspaceTableView->numberOfRows(), 0);
        // The browser's item list is emptied too, not just the table.
        EXPECT_TRUE(vc->browser().fileItems.empty());
        EXPECT_EQ(vc->folderTitleTextField->stringValue(),
                  appkit::localized("SelectWorkingFolder"));
        EXPECT_FALSE(vc->goToParentFolderBtn->isEnabled());
        // The first button only dismisses the sheet; the second would open the help page, which is
        // why no URL may be opened by the end of the loop.
        alerts.answer(appkit::AlertFirstButtonReturn);
    }
    EXPECT_TRUE(workspace.openedUrls().isEmpty());
    // Restore the mode so the folder can be deleted when the fixture tears down.
    chmod(QFile::encodeName(at("locked")).constData(), 0755);
}

TEST_F(BrowserTest, TheErrorSheetOpensTheHelpPageOfTheProgramsLanguage) {
    show(at("missing"));
    ASSERT_EQ(alerts.openSheets(), 1);
    // The second button of the error sheet opens the help page.
    alerts.answer(appkit::AlertSecondButtonReturn);
    EXPECT_EQ(workspace.openedUrls(),
              QList<QUrl>{Browser::dropboxHelpPage(appkit::preferredLocalization())});
    // Japanese has its own page, while German, with none of its own, falls back to the English
    // one.
    EXPECT_NE(Browser::dropboxHelpPage("ja"), Browser::dropboxHelpPage("en"));
    EXPECT_EQ(Browser::dropboxHelpPage("de"), Browser::dropboxHelpPage("en"));
    // The help page is fetched over https.
    EXPECT_EQ(Browser::dropboxHelpPage("ja").scheme(), "https");
}

TEST_F(BrowserTest, DoubleClickEntersAFolderAndOpensAFile) {
    lay({{"doc.txt", "x"}, {"Sub/inner.txt", "y"}}, {"doc.txt", "Sub"});
    showRoot();
    // A file row is opened through the desktop and the list stays where it is.
    vc->tableViewDoubleClicked(rowOf("doc.txt"));
    EXPECT_EQ(workspace.openedFiles(), QList<QUrl>{QUrl::fromLocalFile(at("doc.txt"))});
    EXPECT_EQ(rowNames(), (QStringList{"Sub", "doc.txt"}));

    // Row -1 and row 5 lie outside the two rows; double-clicking them changes nothing.
    vc->tableViewDoubleClicked(-1);
    vc->tableViewDoubleClicked(5);
    EXPECT_EQ(rowNames(), (QStringList{"Sub", "doc.txt"}));

    // A folder row is entered: the list, the title and the parent button all follow.
    vc->tableViewDoubleClicked(rowOf("Sub"));
    EXPECT_EQ(rowNames(), QStringList{"inner.txt"});
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), "Sub");
    EXPECT_TRUE(vc->goToParentFolderBtn->isEnabled());
    // Entering the folder opened nothing more; the one open is still the file's.
    EXPECT_EQ(workspace.openedFiles().size(), 1);
}

// Renaming starts like in a file manager: a click on the name of the row chosen before.
TEST_F(BrowserTest, AClickOnTheNameOfTheChosenRowBeginsRenaming) {
    lay({{"a.txt", "A"}, {"b.txt", "B"}});
    showRoot();
    TextField* name = cell(rowOf("a.txt"))->textField();
    // Five pixels in from the left edge and halfway down, so the click lands on the name's text.
    const QPoint onName(5, name->height() / 2);
    // A pause longer than the double-click interval keeps two single clicks from being taken as
    // one double click.
    const int pause = QApplication::doubleClickInterval() + 100;
    // The first click only chooses the row.
    QTest::mouseClick(name, Qt::LeftButton, {}, onName);
    EXPECT_EQ(vc->selectedItem(), vc->filesList().at(rowOf("a.txt")));
    corvtest::spin(pause);
    // Even after the pause, one click on a row that was not chosen before starts no editing.
    EXPECT_FALSE(name->isEditing());

    // The second click on the already chosen row begins editing, which may start late, hence the
    // wait.
    QTest::mouseClick(name, Qt::LeftButton, {}, onName);
    EXPECT_TRUE(corvtest::waitUntil([name] { return name->isEditing(); }));
    // Ending the edit with the name unchanged must leave both files as they were.
    name->endEditing();
    EXPECT_EQ(tree(), (FileTree{{"a.txt", "A"}, {"b.txt", "B"}}));

    // A double click opens the file and renames nothing.
    corvtest::spin(pause);
    // After a pause, so the double click is not joined to the earlier clicks.
    QTest::mouseDClick(name, Qt::LeftButton, {}, onName);
    // Waiting again lets any delayed start of editing show before it is checked.
    corvtest::spin(pause);
    EXPECT_FALSE(name->isEditing());
    EXPECT_EQ(workspace.openedFiles(), QList<QUrl>{QUrl::fromLocalFile(at("a.txt"))});
}

// The folder button stores the chosen folder; a folder row's pin binds it or detaches it.
TEST_F(BrowserTest, ChoosingPinningAndDetachingTheWorkingFolder) {
    lay({{"Chosen/", ""}, {"Other/", ""}, {"file.txt", "x"}});
    chooseTask();
    // The button opens a folder-only file dialog as a child of the window, modal to it.
    vc->selectFolderClicked();
    auto* panel = vc->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    // The dialog is closed and its answer is delivered by calling the handler directly.
    panel->close();
    // The panel's choice.
    vc->workingFolderChosen(QUrl::fromLocalFile(at("Chosen")));
    const QString chosen = browserfs::fileUrlString(at("Chosen"), true);
    // The choice is stored and also set on the chosen task record.
    EXPECT_EQ(storedFolder(), chosen);
    EXPECT_EQ(vc->selectedTaskItem->workspaceUrl, chosen);
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), at("Chosen") + "/");
    // Storing a folder plays one "Tink".
    EXPECT_EQ(sounds.played(), QStringList{"Tink"});

    // Going up shows "Chosen" and "Other" as rows with their pins.
    vc->moveUpClicked();
    const auto buttonTitle = [this](const QString& name) {
        return cell(rowOf(name))->pinButton()->text();
    };
    // The bound folder's pin offers to detach; any other folder's offers to bind.
    EXPECT_EQ(buttonTitle("Chosen"), appkit::localized("Detache"));
    EXPECT_EQ(buttonTitle("Other"), appkit::localized("SetAsWorkspace"));
    EXPECT_FALSE(cell(rowOf("file.txt"))->pinButton()->isVisibleTo(cell(rowOf("file.txt"))));

    // Binding "Other" unbinds "Chosen": only one folder is bound at a time.
    cell(rowOf("Other"))->pinButton()->click();
    EXPECT_EQ(storedFolder(), browserfs::fileUrlString(at("Other"), true));
    EXPECT_EQ(buttonTitle("Other"), appkit::localized("Detache"));
    EXPECT_EQ(buttonTitle("Chosen"), appkit::localized("SetAsWorkspace"));
    EXPECT_EQ(sounds.played(), (QStringList{"Tink", "Tink"}));

    // Clicking the pin of the bound folder detaches it, stores an empty value and plays no sound.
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
    // The same path below the stored folder is created under this test's HOME so that the stored
    // URL can be mapped onto it.
    const QString ours = QDir::homePath() + "/Dropbox/Clients/Acme Inc";
    ASSERT_TRUE(QDir().mkpath(ours));
    // The stored URL points into another user's home and holds "%20" for the space.
    chooseTask("file:///Users/someone/Dropbox/Clients/Acme%20Inc/");
    ASSERT_TRUE(vc->selectedFolder().has_value());
    // Going up lists the mapped folder as a row with its pin.
    vc->moveUpClicked();
    const int row = rowOf("Acme Inc");
    ASSERT_GE(row, 0);
    // The row is recognised as the bound folder although the stored URL names another home.
    EXPECT_EQ(cell(row)->pinButton()->text(), appkit::localized("Detache"));
    cell(row)->pinButton()->click();
    EXPECT_EQ(storedFolder(), QString());
    // Remove what the test created under HOME.
    QDir(QDir::homePath() + "/Dropbox").removeRecursively();
}

// Each case lays out a folder, acts on its rows and compares every file's bytes afterwards.
TEST_F(BrowserTest, FileOperations) {
    const FileTree start{{"a.txt", "A"}, {"b.txt", "B"}, {"d/", ""}, {"d/inner.txt", "I"}};
    // Sets the new text and calls the end-of-editing handler directly; returns the field's text
    // afterwards, which is the new name on success and the old one put back on failure.
    const auto rename = [this](const QString& from, const QString& to) {
        TextField* field = cell(rowOf(from))->textField();
        field->setStringValue(to);
        vc->fileTitleDidEndEditing(field);
        return field->stringValue();
    };
    // Takes the tree by value, so the tree passed in stays unchanged.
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
    // Text of the window-less alert a rejected rename raises.
    const QString failedRename = QStringLiteral("The file name is not correct.");
    const Case cases[] = {
        {"delete confirmed",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("a.txt"));
             // The confirmation sheet names the file of the row.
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
             // A folder is removed with everything inside it, here "d/inner.txt" as well.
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
             // The second button cancels: nothing is deleted and no sound plays.
             alerts.answer(appkit::AlertSecondButtonReturn);
         },
         start,
         {},
         1},
        {"list read again under the sheet",
         start,
         [&] {
             vc->confirmDeleteFile(rowOf("a.txt"));
             // A new file appears while the sheet is open.
             browsertest::writeTree(vc->selectedFolder()->toLocalFile(), {{"z.txt", "Z"}});
             // Its time is set later than the others, so after the refresh it lists first and
             // every older row moves down one place.
             setTime(vc->selectedFolder()->toLocalFile() + "z.txt", 1'900'000'000);
             // Confirming after the refresh must still delete "a.txt", the file the sheet named,
             // not what is now at its old row.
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
             // The file vanishes while the sheet is open; confirming then raises no further alert
             // and plays no sound.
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
             // Percent escapes in a new name are kept as typed characters, not decoded into path
             // parts.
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
             // The selection sits on "b.txt" while the field of "a.txt" is edited; the edited row
             // decides.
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
        // Each case gets its own folder, "case0", "case1" and so on, so no case sees another's
        // files.
        const QString folder = at(QStringLiteral("case%1").arg(index++));
        browsertest::writeTree(folder, c.before);
        show(folder);
        // Only the sounds of this case are compared.
        sounds.clear();
        // Counts alerts from here on, so the fixture's earlier login sheet is left out.
        const std::size_t shownBefore = alerts.shown().size();
        c.act();
        EXPECT_EQ(browsertest::readTree(folder), c.after)
            << browsertest::describe(browsertest::readTree(folder));
        EXPECT_EQ(sounds.played(), c.sounds);
        EXPECT_EQ(alerts.shown().size() - shownBefore, static_cast<std::size_t>(c.alerts));
        // A single alert with no window is the rename refusal; the deletion cases raise sheets and
        // skip this check.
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
        // Top-level names only: chopping the last character drops a folder's trailing "/", so "d/"
        // yields "d" and is kept, while "d/inner.txt" still contains "/" and is skipped.
        for (const auto& [relative, bytes] : c.after)
            if (!relative.chopped(1).contains('/'))
                expected << (relative.endsWith('/') ? relative.chopped(1) : relative);
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

// Bytes as they are on disk, one level deep: name → contents, a folder's name with "/".
std::map<QByteArray, QByteArray> rawTree(const QByteArray& folder) {
    // Reads with POSIX calls on raw bytes, so names that are not UTF-8 reach the map as they are
    // on disk.
    std::map<QByteArray, QByteArray> tree;
    DIR* dir = opendir(folder.constData());
    EXPECT_TRUE(dir) << folder.toStdString();
    if (!dir)
        return tree;
    while (const dirent* item = readdir(dir)) {
        const QByteArray name(item->d_name);
        // readdir also returns the entries for this folder and its parent; they are skipped.
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat info;
        // lstat looks at the entry itself without following a link.
        EXPECT_EQ(lstat(path.constData(), &info), 0);
        if (S_ISDIR(info.st_mode)) {
            // A folder gets its own key ending in "/", then its contents are read recursively and
            // prefixed with its name.
            tree[name + '/'] = {};
            for (const auto& [inner, bytes] : rawTree(path))
                tree[name + '/' + inner] = bytes;
            continue;
        }
        QFile file;
        // The file is opened by its raw bytes; QFile takes over the descriptor and closes it.
        EXPECT_TRUE(file.open(::open(path.constData(), O_RDONLY), QIODevice::ReadOnly,
                              QFileDevice::AutoCloseHandle));
        tree[name] = file.readAll();
    }
    closedir(dir);
    return tree;
}

// Two names that differ only in a byte that is not UTF-8, and the name that holds U+FFFD where
// they have it: each row opens, renames, moves and deletes its own file and no other.
TEST_F(BrowserTest, NamesThatAreNotUtf8AreEachTheirOwnEntry) {
    const QByteArray names[] = {"caf\xE9.txt", "caf\xE8.txt", "caf\xEF\xBF\xBD.txt"};
    // The fully encoded URL form of each name, used to find its row and to check the opened URL.
    const QString encoded[] = {"caf%E9.txt", "caf%E8.txt", "caf%EF%BF%BD.txt"};
    // "Sub" is the drop target of the move case.
    std::map<QByteArray, QByteArray> start{{"Sub/", {}}};
    for (const QByteArray& name : names)
        start[name] = "bytes of " + name;
    // All three rows show the same text, so a row is found by the end of its URL.
    const auto rowNamed = [this](const QString& encodedName) {
        for (int row = 0; row < vc->filesList().size(); ++row)
            if (vc->filesList().at(row).toString(QUrl::FullyEncoded).endsWith('/' + encodedName))
                return row;
        return -1;
    };
    struct Operation {
        const char* name;
        std::function<void(int row)> act;
        // The tree afterwards, for the entry of that name.
        std::function<std::map<QByteArray, QByteArray>(const QByteArray& name)> after;
    };
    const Operation operations[] = {
        {"open", [&](int row) { vc->tableViewDoubleClicked(row); },
         [&](const QByteArray&) { return start; }},
        {"rename",
         [&](int row) {
             TextField* field = cell(row)->textField();
             field->setStringValue("renamed.txt");
             vc->fileTitleDidEndEditing(field);
         },
         [&](const QByteArray& name) {
             auto tree = start;
             // The contents move to the new name and the old key goes away.
             tree["renamed.txt"] = tree[name];
             tree.erase(name);
             return tree;
         }},
        {"move",
         [&](int row) {
             const QList<int> rows{row};
             QMimeData data;
             // The drag is driven by hand: the rows are written to the mime data, the session
             // begins, the data is dropped on the "Sub" row, and the session ends with the result.
             ASSERT_TRUE(vc->writeRows(*vc->workspaceTableView, rows, data));
             vc->draggingSessionWillBegin(*vc->workspaceTableView, rows);
             const bool dropped =
                 dropOn(vc->workspaceTableView->viewport(),
                        vc->workspaceTableView->rectOfRow(rowOf("Sub")).center(), data);
             EXPECT_TRUE(dropped);
             vc->draggingSessionEnded(*vc->workspaceTableView,
                                      dropped ? Qt::MoveAction : Qt::IgnoreAction);
         },
         [&](const QByteArray& name) {
             auto tree = start;
             // The moved file's bytes appear under "Sub" and the name leaves the top level.
             tree["Sub/" + name] = tree[name];
             tree.erase(name);
             return tree;
         }},
        {"delete",
         [&](int row) {
             vc->confirmDeleteFile(row);
             alerts.answer(appkit::AlertFirstButtonReturn);
         },
         [&](const QByteArray& name) {
             auto tree = start;
             tree.erase(name);
             return tree;
         }},
    };
    int index = 0;
    for (const Operation& operation : operations) {
        // Every operation runs on each of the three names, so twelve folders are used in all.
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(std::string(operation.name) + " " + encoded[which].toStdString());
            const QByteArray folder = QFile::encodeName(at(QStringLiteral("case%1").arg(index++)));
            // Folders and files are created from raw bytes so no conversion can change the names.
            ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
            ASSERT_EQ(mkdir((folder + "/Sub").constData(), 0755), 0);
            for (const QByteArray& name : names) {
                QFile file;
                // O_EXCL fails on a name already there, so the three names must be three distinct
                // entries on disk.
                ASSERT_TRUE(file.open(
                    ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644),
                    QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
                // Contents differ per name, so touching the wrong file shows in the bytes.
                file.write(start[name]);
            }
            show(QFile::decodeName(folder));
            // Three files and "Sub" make four rows.
            ASSERT_EQ(vc->filesList().size(), 4);
            const int row = rowNamed(encoded[which]);
            ASSERT_GE(row, 0);
            // The row shows a readable form of the name.
            EXPECT_EQ(cell(row)->textField()->stringValue(), QString::fromUtf8("caf\uFFFD.txt"));
            // The count before the operation, so only an open done by this operation is checked.
            const qsizetype openedBefore = workspace.openedFiles().size();
            operation.act(row);
            // The whole folder, compared byte for byte, shows that only the chosen entry changed.
            EXPECT_EQ(rawTree(folder), operation.after(names[which]));
            if (QByteArray(operation.name) == "open") {
                // Opening adds exactly one URL, and it ends with this name's own encoding.
                ASSERT_EQ(workspace.openedFiles().size(), openedBefore + 1);
                EXPECT_TRUE(workspace.openedFiles()
                                .last()
                                .toString(QUrl::FullyEncoded)
                                .endsWith('/' + encoded[which]));
            }
            // No operation leaves a sheet open.
            EXPECT_EQ(alerts.openSheets(), 0);
        }
    }
}

// The list is grey and a chosen row is not highlighted.
TEST_F(BrowserTest, TheListIsGreyAndAChosenRowIsNotHighlighted) {
    lay({{"a.txt", "A"}, {"b.txt", "B"}});
    showRoot();
    // A fixed size leaves space below the two rows to sample.
    vc->workspaceTableView->resize(300, 200);
    vc->workspaceTableView->selectRow(rowOf("a.txt"));
    ASSERT_EQ(vc->workspaceTableView->selectedRow(), rowOf("a.txt"));
    const QImage image = vc->workspaceTableView->viewport()->grab().toImage();
    // The grey the list is painted with, both around and under the rows.
    const QColor grey = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
    const QRect chosen = vc->workspaceTableView->rectOfRow(rowOf("a.txt"));
    const QRect other = vc->workspaceTableView->rectOfRow(rowOf("b.txt"));
    // Beside the rows' contents (the cells' left margin), and below the rows.
    for (const QPoint& point : {QPoint(2, chosen.center().y()), QPoint(2, other.center().y()),
                                QPoint(2, chosen.top() + 1), QPoint(150, 190)}) {
        SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
        EXPECT_EQ(image.pixelColor(point).rgb(), grey.rgb());
    }
}

// A stored folder whose rest climbs out of the Dropbox folder is not shown: the working-folder
// error instead.
TEST_F(BrowserTest, AStoredFolderLeavingTheDropboxFolderIsNotShown) {
    if (QDir(QDir::homePath() + "/Dropbox").exists())
        GTEST_SKIP() << "HOME holds a Dropbox folder";
    // An empty folder of that name is created so only the "..", not a missing folder, can cause
    // the error.
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + "/Dropbox"));
    // The stored URL climbs back out with "..", so it must be refused rather than resolved.
    chooseTask("file:///Users/someone/Dropbox/../");
    EXPECT_FALSE(vc->selectedFolder().has_value());
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("WorkingFolderError"));
    alerts.answer(appkit::AlertFirstButtonReturn);
    EXPECT_EQ(vc->workspaceTableView->numberOfRows(), 0);
    // Remove the folder the test created under HOME.
    QDir(QDir::homePath() + "/Dropbox").removeRecursively();
}

// The row menu in the program's language (run in Japanese as well).
TEST_F(BrowserTest, TheRowMenuIsLocalised) {
    // The row menu is a child of the table.
    QMenu* menu = vc->workspaceTableView->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles << action->text();
    // The texts themselves: a key missing from the catalogue gives back its English.
    const bool japanese = appkit::preferredLocalization() == QLatin1String("ja");
    const QStringList expected =
        japanese ? QStringList{"削除", "複製"} : QStringList{"Delete", "Duplicate"};
    // The menu holds exactly these two entries, in this order.
    EXPECT_EQ(titles, expected);
}

// The diagnostic lines of the drops, the rows and the duplicate step.
TEST_F(BrowserTest, TheLinesOfDropsRowsAndDuplicates) {
    // Files outside the shown folder to drop in, plus a folder row to drop onto and a file to
    // duplicate.
    lay({{"outside/x.txt", "X"}, {"outside/y.txt", "Y"}, {"shown/Sub/", ""}, {"shown/a.txt", "A"}});
    // The shown folder is the task's folder, so its URL is among the printed lines.
    chooseTask(browserfs::fileUrlString(at("shown"), true));
    // Capturing starts before showing the folder, so lines from listing the rows count too.
    StdoutCapture output;
    show(at("shown"));
    QWidget* list = vc->workspaceTableView->viewport();
    const auto drop = [list](const QString& path, const QPoint& pos) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(dropOn(list, pos, data));
    };
    // Dropped on the "Sub" row, x.txt moves into "Sub".
    drop(at("outside/x.txt"), vc->workspaceTableView->rectOfRow(rowOf("Sub")).center());
    // Dropped below the rows, y.txt moves into the shown folder itself.
    drop(at("outside/y.txt"), QPoint(20, list->height() - 5));
    { // a drag that passes over the list and leaves it
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(at("outside/x.txt"))});
        const QPoint pos(20, list->height() - 5);
        QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QDragLeaveEvent leave;
        QApplication::sendEvent(list, &leave);
    }
    // Creates "a-copy.txt", which is then moved below.
    vc->duplicateFileAtRow(rowOf("a.txt"));
    // The destination is a file URL, not a folder, so the move is refused with a printed line.
    vc->fileMoveDestinationSelected(browserfs::fileUrlString(at("shown/a.txt"), false));
    vc->moveDroppedFiles({QUrl::fromLocalFile(at("shown/a-copy.txt"))});
    const QStringList lines = output.lines();
    for (const char* line : {"enter something!!", "finished on FileCellView", "got something",
                             "finished!!", "done dragging!!", "txt", "a", "a-copy.txt",
                             "file move is deied because of it is not folder"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // The task's folder URL is printed as one line of its own.
    EXPECT_TRUE(lines.contains(browserfs::fileUrlString(at("shown"), true))); // the task's folder
    EXPECT_TRUE(QFile::exists(at("shown/Sub/x.txt")));
    EXPECT_TRUE(QFile::exists(at("shown/y.txt")));
}

} // namespace
