// Files moved into the working folder: drops on the list and on folder rows, the name-conflict
// sheet, rows dragged out, the browser's header buttons, and the prototype drop zone.
#include "BrowserFixture.h"

#include "Browser/Browser.h"
#include "Browser/FileDragDropView.h"
#include "Browser/MyPasteboardItem.h"
#include "Views/CusRoundButton.h"

#include <appkit/Localization.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QStorageInfo>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

using browsertest::FileTree;

// The caller owns the returned QMimeData. QUrl::fromLocalFile turns each path into a file URL, so
// a name such as "100%41.txt" has to reach the destination under exactly that name.
QMimeData* filesPayload(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

class MovingTest : public BrowserFixture {
protected:
    // Drags and drops on a Qt item view are delivered to its viewport, so every drop in these
    // tests targets it.
    QWidget* viewport() const { return vc->workspaceTableView->viewport(); }
    // The centre of the named row. On a folder row that point is the folder as destination; on a
    // file row it is expected to be no destination.
    QPoint onRow(const QString& name) const {
        return vc->workspaceTableView->rectOfRow(rowOf(name)).center();
    }
    // The empty part of the list below its rows.
    QPoint onBackground() const { return QPoint(20, viewport()->height() - 5); }

    // The payload lives only for this call. The result says whether the drop was accepted.
    bool dropFiles(const QStringList& paths, const QPoint& pos) {
        std::unique_ptr<QMimeData> data(filesPayload(paths));
        return dropOn(viewport(), pos, *data);
    }
};

// Each case lays out "shown" (the shown folder, with the folder row Sub) and "outside", drops,
// answers the sheets and compares every file's bytes afterwards.
TEST_F(MovingTest, MoveCases) {
    // Keys ending in "/" are folders; the other keys are files with the given bytes. outside/x.txt
    // holds "new x" so that, against the "old x" added in taken, a conflict case can tell which
    // copy survived.
    const FileTree start{{"outside/", ""},   {"outside/x.txt", "new x"}, {"outside/y.txt", "Y"},
                         {"outside/z/", ""}, {"outside/z/in.txt", "Z"},  {"shown/", ""},
                         {"shown/Sub/", ""}, {"shown/a.txt", "A"}};
    // Returns a copy of tree with the entries of more laid over it. An entry at the same path
    // replaces the earlier one.
    const auto with = [](FileTree tree, const FileTree& more) {
        for (const auto& [path, bytes] : more)
            tree[path] = bytes;
        return tree;
    };
    using browsertest::withMove;
    // Puts a file named x.txt in Sub ahead of time, so dropping outside/x.txt on the Sub row meets
    // a taken name.
    const FileTree taken = with(start, {{"shown/Sub/x.txt", "old x"}});
    // One scenario. answers are the sheet button codes, given in order. Going by the case names
    // and the conflict sheet's buttons, 1000 is another name, 1001 is replace and 1002 is cancel.
    // sounds are the sounds expected for the whole case.
    struct Case {
        const char* name;
        FileTree before;
        std::function<void(const QString& base)> act;
        FileTree after;
        QStringList sounds;
        QList<int> answers; // to the sheets, in order
    };
    // Several cases expect no change at all: an item dropped where it already lies, a folder
    // dropped into itself or a child of itself, and "the other name is taken too". Those play no
    // sound. "replace" moves the file but also expects no sound.
    const Case cases[] = {
        {"onto the list",
         start,
         [&](const QString& b) { EXPECT_TRUE(dropFiles({b + "outside/x.txt"}, onBackground())); },
         withMove(start, "outside/x.txt", "shown/x.txt"),
         {"Purr"},
         {}},
        {"onto a folder row",
         start,
         [&](const QString& b) { EXPECT_TRUE(dropFiles({b + "outside/x.txt"}, onRow("Sub"))); },
         withMove(start, "outside/x.txt", "shown/Sub/x.txt"),
         {"Purr"},
         {}},
        {"three items onto a folder row",
         start,
         [&](const QString& b) {
             // Three items dropped at once play a single "Purr", not one per item.
             EXPECT_TRUE(dropFiles({b + "outside/x.txt", b + "outside/y.txt", b + "outside/z"},
                                   onRow("Sub")));
         },
         withMove(withMove(withMove(start, "outside/x.txt", "shown/Sub/x.txt"), "outside/y.txt",
                           "shown/Sub/y.txt"),
                  "outside/z", "shown/Sub/z"),
         {"Purr"},
         {}},
        {"a file of the shown folder onto the list",
         start,
         [&](const QString& b) { dropFiles({b + "shown/a.txt"}, onBackground()); },
         start,
         {},
         {}},
        {"a file onto the folder row it lies in",
         with(start, {{"shown/Sub/s.txt", "S"}}),
         [&](const QString& b) { dropFiles({b + "shown/Sub/s.txt"}, onRow("Sub")); },
         with(start, {{"shown/Sub/s.txt", "S"}}),
         {},
         {}},
        {"a folder onto its own row",
         with(start, {{"shown/Sub/Sub/", ""}}),
         [&](const QString& b) { dropFiles({b + "shown/Sub"}, onRow("Sub")); },
         with(start, {{"shown/Sub/Sub/", ""}}),
         {},
         {}},
        {"a folder into its own sub-folder",
         with(start, {{"shown/Sub/inner/", ""}}),
         [&](const QString& b) {
             // The listing switches to Sub so that its child folder inner has a row. Dropping Sub
             // on that row would move a folder into itself, and nothing changes.
             show(b + "shown/Sub");
             dropFiles({b + "shown/Sub"}, onRow("inner"));
         },
         with(start, {{"shown/Sub/inner/", ""}}),
         {},
         {}},
        {"an item onto the place of a folder holding it",
         with(start, {{"shown/Sub/Sub/", ""}, {"shown/Sub/Sub/keep.txt", "K"}}),
         [&](const QString& b) { dropFiles({b + "shown/Sub/Sub"}, onBackground()); },
         with(start, {{"shown/Sub/Sub/", ""}, {"shown/Sub/Sub/keep.txt", "K"}}),
         {},
         {}},
        {"taken name: another name",
         taken,
         [&](const QString& b) { dropFiles({b + "outside/x.txt"}, onRow("Sub")); },
         withMove(taken, "outside/x.txt", "shown/Sub/x-copy.txt"),
         {"Purr"},
         {1000}},
        {"taken name: the other name is taken too",
         with(taken, {{"shown/Sub/x-copy.txt", "C"}}),
         [&](const QString& b) { dropFiles({b + "outside/x.txt"}, onRow("Sub")); },
         with(taken, {{"shown/Sub/x-copy.txt", "C"}}),
         {},
         {1000}},
        {"taken name: replace",
         taken,
         [&](const QString& b) { dropFiles({b + "outside/x.txt"}, onRow("Sub")); },
         withMove(start, "outside/x.txt", "shown/Sub/x.txt"),
         {},
         {1001}},
        {"taken name: cancel",
         taken,
         [&](const QString& b) { dropFiles({b + "outside/x.txt"}, onRow("Sub")); },
         taken,
         {},
         {1002}},
        {"two taken names, each answer for its own item",
         with(taken, {{"shown/Sub/y.txt", "old y"}}),
         [&](const QString& b) {
             // Each item gets its own sheet, in drop order. Cancelling x's sheet leaves x outside,
             // while "another name" on y's sheet moves y to y-copy.txt next to the untouched old
             // y.
             dropFiles({b + "outside/x.txt", b + "outside/y.txt"}, onRow("Sub"));
         },
         with(withMove(taken, "outside/y.txt", "shown/Sub/y-copy.txt"),
              {{"shown/Sub/y.txt", "old y"}}),
         {"Purr"},
         {1002, 1000}},
        {"text is refused, and leaves no destination behind",
         start,
         [&](const QString& b) {
             // A text-only drop is refused and must not leave a destination set. The file drop
             // that follows then works as in "onto the list".
             QMimeData text;
             text.setText("just words");
             EXPECT_FALSE(dropOn(viewport(), onRow("Sub"), text));
             EXPECT_FALSE(vc->browser().destinationPathForWorkSpace.has_value());
             EXPECT_TRUE(dropFiles({b + "outside/x.txt"}, onBackground()));
         },
         withMove(start, "outside/x.txt", "shown/x.txt"),
         {"Purr"},
         {}},
        {"a drop with something else than files is refused",
         start,
         [&](const QString& b) {
             // A payload mixing a local file with a web URL is refused as a whole, so even the
             // local x.txt stays where it is.
             QMimeData mixed;
             mixed.setUrls(
                 {QUrl::fromLocalFile(b + "outside/x.txt"), QUrl("https://example.com/x.txt")});
             EXPECT_FALSE(dropOn(viewport(), onRow("Sub"), mixed));
         },
         start,
         {},
         {}},
        {"the middle of a file row is no destination",
         start,
         [&](const QString& b) {
             // The middle of a file row is refused as a destination, and no destination path is
             // left behind.
             EXPECT_FALSE(dropFiles({b + "outside/x.txt"}, onRow("a.txt")));
             EXPECT_FALSE(vc->browser().destinationPathForWorkSpace.has_value());
         },
         start,
         {},
         {}},
        {"the gap between two rows is the shown folder",
         start,
         [&](const QString& b) {
             // One pixel below a row's top edge counts as the gap between rows. It resolves to the
             // shown folder, not to the file row a.txt.
             const QRect row = vc->workspaceTableView->rectOfRow(rowOf("a.txt"));
             EXPECT_TRUE(dropFiles({b + "outside/x.txt"}, QPoint(row.center().x(), row.top() + 1)));
         },
         withMove(start, "outside/x.txt", "shown/x.txt"),
         {"Purr"},
         {}},
        {"names with space, %41, #, ? and non-ASCII",
         with(start, {{"outside/my notes.txt", "1"},
                      {"outside/100%41.txt", "2"},
                      {"outside/a#b", "3"},
                      {"outside/why?", "4"},
                      {"outside/日本.txt", "5"}}),
         [&](const QString& b) {
             // These names test that spaces, a literal "%41", "#", "?" and non-ASCII letters
             // survive the trip through file URLs unchanged.
             dropFiles({b + "outside/my notes.txt", b + "outside/100%41.txt", b + "outside/a#b",
                        b + "outside/why?", b + "outside/日本.txt"},
                       onRow("Sub"));
         },
         with(start, {{"shown/Sub/my notes.txt", "1"},
                      {"shown/Sub/100%41.txt", "2"},
                      {"shown/Sub/a#b", "3"},
                      {"shown/Sub/why?", "4"},
                      {"shown/Sub/日本.txt", "5"}}),
         {"Purr"},
         {}},
    };
    // Each case works in its own folder caseN, so the trees of earlier cases never mix with later
    // ones.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = at(QStringLiteral("case%1").arg(index++)) + "/";
        browsertest::writeTree(base, c.before);
        show(base + "shown");
        sounds.clear();
        c.act(base);
        // If a sheet the case expects is not open, ASSERT_GT stops the test here rather than
        // answering nothing.
        for (int answer : c.answers) {
            ASSERT_GT(alerts.openSheets(), 0);
            alerts.answer(answer);
        }
        EXPECT_EQ(alerts.openSheets(), 0);
        // On a mismatch, describe prints the tree as it actually is.
        EXPECT_EQ(browsertest::readTree(base), c.after)
            << browsertest::describe(browsertest::readTree(base));
        EXPECT_EQ(sounds.played(), c.sounds);
        // Every drop, accepted or refused, must clear the stored destination path before the next
        // one.
        EXPECT_FALSE(vc->browser().destinationPathForWorkSpace.has_value());
    }
}

// A link stands for the item it names. Brought, by any road, to where that item is (or into the
// folder it names, or onto a folder holding it), nothing moves and nothing is asked.
TEST_F(MovingTest, ALinkIsNeverMovedOntoWhatItNames) {
    // x.txt, Sub/s.txt and D/in.txt are the targets the links below point at.
    const FileTree start{{"outside/", ""},       {"shown/", ""},           {"shown/x.txt", "X"},
                         {"shown/Sub/", ""},     {"shown/Sub/s.txt", "S"}, {"shown/D/", ""},
                         {"shown/D/in.txt", "I"}};
    using browsertest::link;
    // links returns entries laid over start. A relative link target is resolved from the link's
    // own folder, so "../shown/x.txt" inside outside/ names shown/x.txt.
    struct Case {
        const char* name;
        std::function<FileTree(const QString& base)> links; // laid out over `start`
        std::function<void(const QString& base)> act;
    };
    // Calls resolveMoveConflict directly, as if a sheet had been answered. The "-copy" name is
    // made by chopping the four characters of ".txt": shown/x.txt becomes shown/x-copy.txt.
    const auto answerConflict = [this](int answer, const QString& source, const QString& target) {
        vc->browser().resolveMoveConflict(answer, source, target.chopped(4) + "-copy.txt", target);
    };
    const Case cases[] = {
        {"a file's link onto the list",
         [](const QString&) {
             return FileTree{{"outside/x.txt", link("../shown/x.txt")}};
         },
         [&](const QString& b) { dropFiles({b + "outside/x.txt"}, onBackground()); }},
        {"a folder's absolute link onto the list",
         [](const QString& b) {
             // An absolute target, so the link names shown/D whatever folder it sits in.
             return FileTree{{"outside/D", link(b + "shown/D")}};
         },
         [&](const QString& b) { dropFiles({b + "outside/D"}, onBackground()); }},
        {"a link onto the folder row holding its file",
         [](const QString&) {
             return FileTree{{"outside/s.txt", link("../shown/Sub/s.txt")}};
         },
         [&](const QString& b) { dropFiles({b + "outside/s.txt"}, onRow("Sub")); }},
        {"a folder's link onto that folder's row",
         [](const QString&) {
             return FileTree{{"outside/L", link("../shown/Sub")}};
         },
         [&](const QString& b) { dropFiles({b + "outside/L"}, onRow("Sub")); }},
        {"a link to a file inside the folder of the same name",
         [](const QString&) {
             // The link is named D but names D/in.txt. Dropped on the list, it would take the
             // place of shown/D, the folder holding its target.
             return FileTree{{"outside/D", link("../shown/D/in.txt")}};
         },
         [&](const QString& b) { dropFiles({b + "outside/D"}, onBackground()); }},
        {"a row that is a link dragged onto the folder row holding its file",
         [](const QString&) {
             // A row of the shown folder that is itself a link to Sub/s.txt.
             return FileTree{{"shown/s.txt", link("Sub/s.txt")}};
         },
         [&](const QString&) {
             // Writes the rows, begins the session, drops, then ends it, as a real drag would. The
             // session ends with MoveAction only when the drop was accepted.
             const QList<int> rows{rowOf("s.txt")};
             QMimeData data;
             ASSERT_TRUE(vc->writeRows(*vc->workspaceTableView, rows, data));
             vc->draggingSessionWillBegin(*vc->workspaceTableView, rows);
             const bool dropped = dropOn(viewport(), onRow("Sub"), data);
             vc->draggingSessionEnded(*vc->workspaceTableView,
                                      dropped ? Qt::MoveAction : Qt::IgnoreAction);
         }},
        {"imported",
         [](const QString&) {
             return FileTree{{"outside/x.txt", link("../shown/x.txt")}};
         },
         [&](const QString& b) {
             // The import path must treat a link to an item already in the shown folder the same
             // way as a drop.
             vc->importFilesChosen({QUrl::fromLocalFile(b + "outside/x.txt")});
         }},
        {"another name",
         [](const QString&) {
             return FileTree{{"outside/x.txt", link("../shown/x.txt")}};
         },
         [&](const QString& b) {
             // First button: move under another name.
             answerConflict(appkit::AlertFirstButtonReturn, b + "outside/x.txt", b + "shown/x.txt");
         }},
        {"replace",
         [](const QString&) {
             return FileTree{{"outside/x.txt", link("../shown/x.txt")}};
         },
         [&](const QString& b) {
             // Second button: replace the file the link names.
             answerConflict(appkit::AlertSecondButtonReturn, b + "outside/x.txt",
                            b + "shown/x.txt");
         }},
        {"replace a folder by a link to it",
         [](const QString& b) {
             return FileTree{{"outside/D", link(b + "shown/D")}};
         },
         [&](const QString& b) {
             // A folder name has no extension to chop, so the "-copy" name is passed in full here.
             vc->browser().resolveMoveConflict(appkit::AlertSecondButtonReturn, b + "outside/D",
                                               b + "shown/D-copy", b + "shown/D");
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = at(QStringLiteral("case%1").arg(index++)) + "/";
        FileTree before = start;
        for (const auto& [path, bytes] : c.links(base))
            before[path] = bytes;
        browsertest::writeTree(base, before);
        show(base + "shown");
        sounds.clear();
        c.act(base);
        // No case may ask anything. Any sheet that opens anyway is cancelled, so it cannot spill
        // into the next case.
        EXPECT_EQ(alerts.openSheets(), 0);
        while (alerts.openSheets() > 0)
            alerts.answer(appkit::AlertThirdButtonReturn);
        // Links and targets must be exactly as laid out, with no sound played.
        EXPECT_EQ(browsertest::readTree(base), before)
            << browsertest::describe(browsertest::readTree(base));
        EXPECT_TRUE(sounds.played().isEmpty());
        EXPECT_FALSE(vc->browser().destinationPathForWorkSpace.has_value());
    }
}

// The sheet's message is the localized "OverWriteTitle" with the item's bare file name filled in.
// Its buttons come in the order another name, replace, cancel.
TEST_F(MovingTest, TheConflictSheetNamesTheItem) {
    lay({{"outside/my notes.txt", "new"}, {"shown/my notes.txt", "old"}});
    show(at("shown"));
    dropFiles({at("outside/my notes.txt")}, onBackground());
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().messageText(),
              appkit::localized("OverWriteTitle").arg("my notes.txt"));
    EXPECT_EQ(alerts.openSheet().buttonTitles(),
              (QStringList{appkit::localized("MoveWithDifferentName"), appkit::localized("Replace"),
                           appkit::localized("Cancel")}));
    // Cancels the sheet so that none stays open after the test.
    alerts.answer(appkit::AlertThirdButtonReturn);
}

// Rows dragged out of the list: the payload, a drop on a folder row of the list, and drags that
// end anywhere else.
TEST_F(MovingTest, DraggingRowsOut) {
    // "a b.txt" has a space, so the payload check also covers how file URLs encode it.
    const FileTree start{{"a b.txt", "A"}, {"c.txt", "C"}, {"Sub/", ""}, {"Other/", ""}};
    // drop ends the drag and returns the action passed to draggingSessionEnded.
    struct Case {
        const char* name;
        std::function<Qt::DropAction(QMimeData&)> drop; // the drag's end
        FileTree after;
    };
    const Case cases[] = {
        {"onto a folder row",
         [&](QMimeData& data) {
             // Dropping the dragged rows on a folder row moves both files into that folder.
             return dropOn(viewport(), onRow("Sub"), data) ? Qt::MoveAction : Qt::IgnoreAction;
         },
         browsertest::withMove(browsertest::withMove(start, "a b.txt", "Sub/a b.txt"), "c.txt",
                               "Sub/c.txt")},
        {"onto the list",
         [&](QMimeData& data) {
             // The rows already lie in the shown folder, so a drop on the list background is
             // refused.
             EXPECT_FALSE(dropOn(viewport(), onBackground(), data));
             return Qt::IgnoreAction;
         },
         start},
        {"onto a file row",
         [&](QMimeData& data) {
             EXPECT_FALSE(dropOn(viewport(), onRow("c.txt"), data));
             return Qt::IgnoreAction;
         },
         start},
        {"cancelled", [&](QMimeData&) { return Qt::IgnoreAction; }, start},
        // Another program took the files: it moved them itself.
        {"outside the program", [&](QMimeData&) { return Qt::MoveAction; }, start},
    };
    // In "outside the program", MoveAction is reported but the files stay in place: the list moves
    // nothing itself when the drop landed elsewhere.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = at(QStringLiteral("case%1").arg(index++));
        browsertest::writeTree(folder, start);
        show(folder);
        const QList<int> rows = {rowOf("a b.txt"), rowOf("c.txt")};
        QMimeData data;
        ASSERT_TRUE(vc->writeRows(*vc->workspaceTableView, rows, data));
        // The payload carries one file URL per dragged row, in row order, plus the browser's own
        // row-drag format.
        EXPECT_EQ(data.urls(), (QList<QUrl>{QUrl::fromLocalFile(folder + "/a b.txt"),
                                            QUrl::fromLocalFile(folder + "/c.txt")}));
        EXPECT_TRUE(data.hasFormat(Browser::rowDragType()));
        vc->draggingSessionWillBegin(*vc->workspaceTableView, rows);
        // The URLs to move are held only between the start and the end of the drag session; ending
        // it empties them.
        EXPECT_EQ(vc->fileUrlsForMoving().size(), 2);
        vc->draggingSessionEnded(*vc->workspaceTableView, c.drop(data));
        EXPECT_EQ(browsertest::readTree(folder), c.after)
            << browsertest::describe(browsertest::readTree(folder));
        EXPECT_TRUE(vc->fileUrlsForMoving().isEmpty());
        EXPECT_FALSE(vc->browser().destinationPathForWorkSpace.has_value());
    }
}

TEST_F(MovingTest, AMoveAcrossFileSystems) {
    const QString shm = QStringLiteral("/dev/shm");
    // Skipped unless /dev/shm exists and lies on a different device from the test root, since only
    // then does the move cross file systems.
    if (!QFileInfo(shm).isDir() || QStorageInfo(shm).device() == QStorageInfo(root()).device())
        GTEST_SKIP() << "no second file system";
    // QTemporaryDir fills in the XXXXXX and removes the folder when it goes out of scope.
    QTemporaryDir other(shm + "/corv-move-XXXXXX");
    ASSERT_TRUE(other.isValid());
    browsertest::writeTree(other.path(),
                           {{"folder/", ""}, {"folder/in.txt", "deep"}, {"f.txt", "F"}});
    lay({{"Sub/", ""}});
    showRoot();
    // A folder and a file move across devices into Sub, and the source side is empty afterwards.
    EXPECT_TRUE(dropFiles({other.filePath("folder"), other.filePath("f.txt")}, onRow("Sub")));
    EXPECT_EQ(
        tree(),
        (FileTree{
            {"Sub/", ""}, {"Sub/folder/", ""}, {"Sub/folder/in.txt", "deep"}, {"Sub/f.txt", "F"}}));
    EXPECT_TRUE(browsertest::readTree(other.path()).empty());

    // A target file system that fills up halfway: the source stays whole, no partial target.
    browsertest::writeTree(other.path(), {{"big.bin", QByteArray(1 << 20, 'b')}});
    const FileTree before = tree();
    sounds.clear();
    {
        // RLIMIT_FSIZE caps how large a file this process may write. Writing past it raises
        // SIGXFSZ, which ends the process by default, so the signal is ignored and the write fails
        // instead. Both the limit and the handler are restored at once.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        dropFiles({other.filePath("big.bin")}, onRow("Sub"));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    // The failed move leaves the target tree as it was, keeps big.bin whole at the source, and
    // plays no sound.
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(browsertest::readTree(other.path()),
              (FileTree{{"big.bin", QByteArray(1 << 20, 'b')}}));
    EXPECT_TRUE(sounds.played().isEmpty());
}

// At "/" the button stays at "/". From root/Sub it goes to the root, where Sub shows as a row.
TEST_F(MovingTest, TheParentFolderButton) {
    show("/");
    vc->moveUpClicked();
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), "/");

    lay({{"Sub/", ""}});
    show(at("Sub"));
    vc->moveUpClicked();
    EXPECT_EQ(vc->selectedFolder()->toLocalFile(), root() + "/");
    EXPECT_GE(rowOf("Sub"), 0);

    // With no folder selected, the button changes nothing: no items, an empty title, and a
    // disabled button.
    vc->setSelectedFolder(std::nullopt);
    vc->moveUpClicked();
    EXPECT_FALSE(vc->selectedFolder().has_value());
    EXPECT_TRUE(vc->browser().fileItems.empty());
    EXPECT_EQ(vc->folderTitleTextField->stringValue(), QString());
    EXPECT_FALSE(vc->goToParentFolderBtn->isEnabled());
}

TEST_F(MovingTest, ImportingFilesAndAFolder) {
    lay({{"outside/f.txt", "F"}, {"outside/dir/in.txt", "I"}, {"shown/here.txt", "H"}});
    chooseTask();
    show(at("shown"));
    // The import panel is window-modal and takes existing files.
    vc->selectFilesForImporting();
    auto* panel = vc->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // A folder chosen in the panel is imported, not entered.
    panel->setDirectory(at("outside"));
    // Choosing the folder dir and accepting imports it as a whole into the shown folder.
    panel->selectFile("dir");
    QMetaObject::invokeMethod(panel, "accept");
    EXPECT_TRUE(QDir(at("shown/dir")).exists());
    // here.txt already lies in the shown folder and stays as it is. Each import batch plays one
    // "Purr", so two batches give two.
    vc->importFilesChosen(
        {QUrl::fromLocalFile(at("outside/f.txt")), QUrl::fromLocalFile(at("shown/here.txt"))});
    EXPECT_EQ(tree(), (FileTree{{"outside/", ""},
                                {"shown/", ""},
                                {"shown/f.txt", "F"},
                                {"shown/dir/", ""},
                                {"shown/dir/in.txt", "I"},
                                {"shown/here.txt", "H"}}));
    EXPECT_EQ(sounds.played(), (QStringList{"Purr", "Purr"}));
    // The three rows are f.txt, dir and here.txt.
    EXPECT_EQ(rowNames().size(), 3);
}

TEST_F(MovingTest, OpeningTheShownFolderInTheFileManager) {
    // With no folder shown, nothing is opened. Once the root is shown, its URL with a trailing "/"
    // is opened.
    vc->openWithFinderIsClicked();
    EXPECT_TRUE(workspace.openedFiles().isEmpty());
    showRoot();
    vc->openWithFinderIsClicked();
    EXPECT_EQ(workspace.openedFiles(), QList<QUrl>{QUrl::fromLocalFile(root() + "/")});
}

// For the shown folder Proj.v2 the panel suggests the name Proj, and accepting it makes
// Proj.v2/Proj.
TEST_F(MovingTest, TheNewFolderPanel) {
    lay({{"Proj.v2/", ""}});
    show(at("Proj.v2"));
    vc->makeDirectoryClicked();
    auto* panel = vc->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_EQ(panel->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(panel->selectedFiles().first()).fileName(), "Proj");
    QMetaObject::invokeMethod(panel, "accept");
    // An empty name makes "New folder". "Proj" now exists, so asking for it again changes nothing.
    vc->newDirectoryNameChosen("");
    vc->newDirectoryNameChosen("Proj"); // taken by now: nothing changes
    EXPECT_EQ(tree(),
              (FileTree{{"Proj.v2/", ""}, {"Proj.v2/Proj/", ""}, {"Proj.v2/New folder/", ""}}));
    EXPECT_EQ(rowNames().size(), 2);

    // A typed path is no folder name: refused with the alert of a refused rename, nothing made.
    lay({{"Proj.v2/a/", ""}});
    for (const QString& typed : {QStringLiteral("a/b"), QStringLiteral("../up")}) {
        SCOPED_TRACE(typed.toStdString());
        // Deletes the panel left by the previous step, so that findChild finds the panel just
        // opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the panel before
        vc->makeDirectoryClicked();
        panel = vc->findChild<QFileDialog*>();
        ASSERT_TRUE(panel);
        // Names with a "/" are refused with an alert and make nothing, even when a/ already exists
        // under the shown folder.
        panel->selectFile(typed);
        const std::size_t shownBefore = alerts.shown().size();
        QMetaObject::invokeMethod(panel, "accept");
        ASSERT_EQ(alerts.shown().size(), shownBefore + 1);
        EXPECT_EQ(alerts.lastAlert().messageText(), "The file name is not correct.");
    }
    // fromUtf8 with length 3 keeps the NUL between x and y. Each of the three names is refused
    // with one alert.
    for (const QString& refused :
         {QStringLiteral("."), QStringLiteral(".."), QString::fromUtf8("x\0y", 3)}) {
        const std::size_t shownBefore = alerts.shown().size();
        vc->newDirectoryNameChosen(refused);
        EXPECT_EQ(alerts.shown().size(), shownBefore + 1);
    }
    EXPECT_EQ(tree(), (FileTree{{"Proj.v2/", ""},
                                {"Proj.v2/a/", ""},
                                {"Proj.v2/Proj/", ""},
                                {"Proj.v2/New folder/", ""}}));
}

// The folder is always made in the shown folder, so the panel stays there: what is typed into it
// is the name asked for, never a way into another folder, and its own buttons do not leave it.
TEST_F(MovingTest, TheNewFolderPanelStaysWhereTheFolderIsMade) {
    lay({{"shown/Sub/", ""}});
    show(at("shown"));
    // Types into the panel's file-name field, found by its object name, and presses Return.
    const auto typeAndReturn = [](QFileDialog* panel, const QString& text) {
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->selectAll();
        QTest::keyClicks(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    };
    // Canonical paths, so that links or ".." in a path do not make the same folder compare
    // unequal.
    const auto shownBy = [](const QFileDialog* panel) {
        return QFileInfo(panel->directory().absolutePath()).canonicalFilePath();
    };
    const QString shown = QFileInfo(at("shown")).canonicalFilePath();

    // ".." is refused as a name; an existing folder's name is taken: nothing is made.
    const struct {
        const char* typed;
        bool refused;
    } cases[] = {{"..", true}, {"Sub", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        vc->makeDirectoryClicked();
        // QPointer becomes null once the panel is deleted. After DeferredDelete events are
        // flushed, the panel must be gone.
        QPointer<QFileDialog> panel = vc->findChild<QFileDialog*>();
        ASSERT_TRUE(panel);
        const std::size_t shownBefore = alerts.shown().size();
        typeAndReturn(panel, QString::fromLatin1(c.typed));
        // ".." raises the refused-name alert. "Sub" is taken, so it makes nothing and shows no
        // alert.
        EXPECT_EQ(alerts.shown().size(), shownBefore + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(alerts.lastAlert().messageText(), "The file name is not correct.");
        }
        if (panel) {
            EXPECT_EQ(shownBy(panel), shown);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(panel);
    }
    EXPECT_EQ(tree(), (FileTree{{"shown/", ""}, {"shown/Sub/", ""}}));

    // The panel's parent and back buttons come back to the shown folder.
    vc->makeDirectoryClicked();
    auto* panel = vc->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    // The parent button, back, and the parent button again must each leave the panel showing the
    // shown folder.
    for (const char* button : {"toParentButton", "backButton", "toParentButton"}) {
        SCOPED_TRACE(button);
        auto* navigate = panel->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(navigate);
        navigate->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownBy(panel), shown);
    }
    // A plain name typed into the panel makes that folder in the shown folder.
    typeAndReturn(panel, QStringLiteral("Made"));
    EXPECT_EQ(tree(), (FileTree{{"shown/", ""}, {"shown/Sub/", ""}, {"shown/Made/", ""}}));
}

// The zone's label sits 20 px from each edge: 200 - 2 × 20 = 160 wide. The zone accepts a file
// copy drop but moves nothing, and refuses text.
TEST_F(MovingTest, ThePrototypeDropZoneOnlyReports) {
    lay({{"one.txt", "1"}, {"two.txt", "2"}});
    FileDragDropView zone;
    zone.resize(200, 120);
    zone.show();
    EXPECT_EQ(zone.label()->geometry(), QRect(20, 20, 160, 40));
    std::unique_ptr<QMimeData> files(filesPayload({at("one.txt"), at("two.txt")}));
    EXPECT_TRUE(dropOn(&zone, QPoint(50, 50), *files, Qt::CopyAction));
    // Once the drop is over, the zone no longer counts as receiving a drag.
    EXPECT_FALSE(zone.isReceivingDrag);
    QMimeData text;
    text.setText("words");
    EXPECT_FALSE(dropOn(&zone, QPoint(50, 50), text, Qt::CopyAction));
    EXPECT_EQ(tree(), (FileTree{{"one.txt", "1"}, {"two.txt", "2"}}));
}

TEST_F(MovingTest, TheFilePromise) {
    const MyPasteboardItem item;
    EXPECT_EQ(item.fileNameForType("public.plain-text"), "sample.txt");
    lay({{"sample.txt", "an older and longer text"}});
    // The outer optional records whether the callback ran; the inner one is its error, empty on
    // success.
    std::optional<std::optional<QString>> result;
    // The callback has already run when writePromiseTo returns. "Hello world!" replaces the longer
    // text, so nothing of the old file is left.
    item.writePromiseTo(QUrl::fromLocalFile(at("sample.txt")),
                        [&](const std::optional<QString>& error) { result = error; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(tree(), (FileTree{{"sample.txt", "Hello world!"}}));

    result.reset();
    // A target whose folder does not exist makes the callback receive an error.
    item.writePromiseTo(QUrl::fromLocalFile(at("missing/sample.txt")),
                        [&](const std::optional<QString>& error) { result = error; });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value());
}

} // namespace
