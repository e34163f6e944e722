// Searching all clients' tasks, copying a task into a client picked on a sheet, the blank-file
// sheet, and the prototype views.
#include "VcFixture.h"

#include "Realm/ListOrder.h"
#include "TestSupport.h"
#include "VC/BlankDesignDataSelectionVC.h"
#include "VC/ExTaskCellView.h"
#include "VC/SelectDestinationForDuplicationVC.h"
#include "VC/TaskManagementVC.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/SimpleCellView.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <client/SyncUser.h>

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// Two clients with six tasks whose titles and memos hold accented letters in either case and the
// characters %, _ and ', which act as wildcards or quotes in query patterns.
class SearchTest : public VcFixture {
protected:
    void SetUp() override {
        VcFixture::SetUp();
        const ClientItem acme = addClient(QStringLiteral("Acme"));
        beta = addClient(QStringLiteral("Beta"));
        addTask(acme.id, QStringLiteral("Plain"), false, std::nullopt,
                QStringLiteral("the ölmühle prereport"));
        addTask(acme.id, QStringLiteral("100% sure"));
        addTask(beta.id, QStringLiteral("ÖLMÜHLE visit"), true, daysFromNow(2));
        addTask(beta.id, QStringLiteral("a_b"));
        addTask(beta.id, QStringLiteral("it's done"));
        // This title would turn up for "%" or "_" if either were read as a wildcard, so its
        // absence from those hits shows they are taken literally.
        addTask(beta.id, QStringLiteral("1000 sure and axb"));
        loadClients();
    }

    // Titles of the listed hits, sorted (the database decides their order).
    QStringList hitTitles() const {
        QStringList titles;
        for (const auto& cell : vc->searchTaskItems)
            titles << cell->title();
        titles.sort();
        return titles;
    }

    // Beta, kept so the click test can check which client gets chosen.
    ClientItem beta;
};

TEST_F(SearchTest, FindsTitlesAndMemosOfEveryClientIgnoringCaseTakingTheKeywordLiterally) {
    // Each keyword with the sorted titles it must hit: "ölmühle" finds a lower-case memo and an
    // upper-case title, and "REPORT" finds part of the memo word "prereport".
    const struct {
        const char* keyword;
        QStringList hits;
    } cases[] = {
        {"ölmühle", {"Plain", "ÖLMÜHLE visit"}},
        {"REPORT", {"Plain"}},
        {"%", {"100% sure"}},
        {"_", {"a_b"}},
        {"'", {"it's done"}},
        {"sure", {"100% sure", "1000 sure and axb"}},
        {"no such words", {}},
    };
    for (const auto& c : cases) {
        vc->searchTasks(QString::fromUtf8(c.keyword));
        EXPECT_EQ(hitTitles(), c.hits) << c.keyword;
        // The table's row count must match the hit list, so no rows of an earlier search linger.
        EXPECT_EQ(vc->taskSearchResultTableView->numberOfRows(), c.hits.size()) << c.keyword;
        EXPECT_TRUE(vc->searchResultPanel->isVisibleTo(vc.get()));
    }
    // The panel is visible at once but fades in, so full opacity is awaited.
    EXPECT_TRUE(corvtest::waitUntil([this] { return layerOpacity(vc->searchResultPanel) == 1.0; }));
}

TEST_F(SearchTest, ResultCellsShowDoneAndDeadlineAndCannotBeEdited) {
    // "visit" hits only Beta's done task due in two days; its deadline text must match the one
    // made for that date, and its label must not be editable.
    vc->searchTasks(QStringLiteral("visit"));
    ASSERT_EQ(vc->searchTaskItems.size(), 1u);
    TaskCellView& done = *vc->searchTaskItems.front();
    EXPECT_TRUE(done.isDone);
    EXPECT_EQ(done.deadLineText(), TaskCellView::deadLineTextFor(daysFromNow(2)));
    EXPECT_FALSE(done.label()->isEditable());

    // "a_b" hits an open task without a deadline, whose deadline text is empty.
    vc->searchTasks(QStringLiteral("a_b"));
    ASSERT_EQ(vc->searchTaskItems.size(), 1u);
    EXPECT_FALSE(vc->searchTaskItems.front()->isDone);
    EXPECT_EQ(vc->searchTaskItems.front()->deadLineText(), QString());
}

TEST_F(SearchTest, AnEmptyKeywordChangesNothingAndNoUserEmptiesTheTable) {
    // An empty keyword with no results shown keeps the panel hidden.
    vc->searchTasks(QString());
    EXPECT_FALSE(vc->searchResultPanel->isVisibleTo(vc.get()));

    vc->searchTasks(QStringLiteral("sure"));
    ASSERT_EQ(vc->taskSearchResultTableView->numberOfRows(), 2);
    // An empty keyword after a search keeps the earlier two rows rather than clearing them.
    vc->searchTasks(QString());
    EXPECT_EQ(vc->taskSearchResultTableView->numberOfRows(), 2);

    // Without a current user a search empties both the hit list and the table.
    syncclient::SyncUser::current()->logOut();
    vc->searchTasks(QStringLiteral("sure"));
    EXPECT_TRUE(vc->searchTaskItems.empty());
    EXPECT_EQ(vc->taskSearchResultTableView->numberOfRows(), 0);
}

TEST_F(SearchTest, ClickingAHitSelectsItsClientAndThenTheTask) {
    // "it's" hits only Beta's task; Beta, added second, is row 1 of the client list.
    vc->searchTasks(QStringLiteral("it's"));
    ASSERT_EQ(vc->searchTaskItems.size(), 1u);
    vc->taskSearchResultTableView->selectRow(0);
    EXPECT_EQ(vc->clientListTableView->selectedRow(), 1);
    ASSERT_TRUE(vc->selectedClientItem);
    EXPECT_EQ(vc->selectedClientItem->id, beta.id);
    // The task may be chosen only after a later turn of the event loop.
    ASSERT_TRUE(corvtest::waitUntil([this] { return vc->selectedTaskItem != nullptr; }));
    EXPECT_EQ(vc->selectedTaskItem->title(), "it's done");
}

// A letter with its accent as one character and the same letter followed by a combining accent
// look the same: either form of the keyword finds either form in titles and memos, as either
// case does.
TEST_F(VcFixture, SearchFindsCanonicallyEquivalentFormsBothWays) {
    const ClientItem acme = addClient(QStringLiteral("Acme"));
    addTask(acme.id, QStringLiteral("Printer"), false, std::nullopt,
            QStringLiteral("A\u0308rger mit dem Drucker"));
    addTask(acme.id, QStringLiteral("Fruit"), false, std::nullopt, QStringLiteral("\u00e4pfel"));
    addTask(acme.id, QStringLiteral("Cafe\u0301 order"));
    addTask(acme.id, QStringLiteral("Caf\u00c9 bill"));
    loadClients();
    // The precomposed "ä" and "a" followed by a combining mark each find both the precomposed memo
    // of Fruit and the combining-form memo of Printer; the upper-case keywords show that case is
    // ignored at the same time.
    const struct {
        QString keyword;
        QStringList hits;
    } cases[] = {
        {QStringLiteral("\u00e4"), {"Fruit", "Printer"}},
        {QStringLiteral("a\u0308"), {"Fruit", "Printer"}},
        {QStringLiteral("\u00c4RGER"), {"Printer"}},
        {QStringLiteral("A\u0308pfel"), {"Fruit"}},
        {QStringLiteral("caf\u00e9"),
         {QStringLiteral("Cafe\u0301 order"), QStringLiteral("Caf\u00c9 bill")}},
        {QStringLiteral("CAFE\u0301"),
         {QStringLiteral("Cafe\u0301 order"), QStringLiteral("Caf\u00c9 bill")}},
        // A plain letter is not the accented one, whichever form the accented one takes.
        {QStringLiteral("cafe"), {}},
    };
    for (const auto& c : cases) {
        vc->searchTasks(c.keyword);
        QStringList titles;
        for (const auto& cell : vc->searchTaskItems)
            titles << cell->title();
        titles.sort();
        EXPECT_EQ(titles, c.hits) << c.keyword.toStdString();
    }
}

// Acme on row 0 holds an open task and the done source task with deadline, memo and folder; Beta
// on row 1 holds one task.
class DuplicationTest : public VcFixture {
protected:
    void SetUp() override {
        VcFixture::SetUp();
        acme = addClient(QStringLiteral("Acme"));
        beta = addClient(QStringLiteral("Beta"));
        addTask(acme.id, QStringLiteral("first"));
        source = addTask(acme.id, QStringLiteral("source"), true, daysFromNow(3),
                         QStringLiteral("the memo"), QStringLiteral("file:///tmp/work%20folder/"));
        addTask(beta.id, QStringLiteral("beta's"));
        loadClients();
        // Acme is chosen and its tasks loaded under all tasks, so the done source is listed on row
        // 1; spinning the event loop lets the load reach the table.
        vc->clientListTableView->selectRow(0);
        vc->loadTasks(acme.id, SortType::allTasks);
        corvtest::spin(20);
    }

    // Reads titles from the database in display order; a missing client gives an empty list.
    QStringList titlesOf(const QString& clientId) const {
        QStringList titles;
        if (const std::optional<ClientItem> client = fetchClient(clientId).optional())
            for (const TaskItem& task : inDisplayOrder(client->tasks))
                titles << task.title;
        return titles;
    }

    // Opens the sheet on the task at `row` and picks the client at `destinationRow` in it.
    void copyRowInto(int row, int destinationRow) {
        vc->duplicateTaskClicked(row);
        ASSERT_TRUE(vc->selectDestinationVC);
        SelectDestinationForDuplicationVC& sheet = *vc->selectDestinationVC;
        EXPECT_TRUE(sheet.isPresented());
        // The sheet must be modal to its window and list both clients before a row is picked.
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        ASSERT_EQ(sheet.tableview->numberOfRows(), 2);
        sheet.tableview->selectRow(destinationRow);
        sheet.findChild<QPushButton*>(QStringLiteral("duplicateButton"))->click();
    }

    ClientItem acme;
    ClientItem beta;
    TaskItem source;
};

TEST_F(DuplicationTest, ACopyIntoItsOwnClientIsOpenWithoutDeadlineAndComesLast) {
    // Copies row 1, the source, into row 0, Acme itself.
    copyRowInto(1, 0);
    EXPECT_FALSE(vc->selectDestinationVC->isPresented());
    // The remembered task row is cleared once the copy is done.
    EXPECT_FALSE(vc->tmpSelectedTaskRow);
    ASSERT_EQ(titlesOf(acme.id), (QStringList{"first", "source", "source"}));
    const std::optional<ClientItem> client = fetchClient(acme.id).optional();
    // The third task in display order is the copy: new id, open again, no deadline, same memo and
    // folder.
    const TaskItem copy = inDisplayOrder(client->tasks).at(2);
    EXPECT_NE(copy.id, source.id);
    EXPECT_FALSE(copy.done);
    EXPECT_FALSE(copy.deadLine);
    EXPECT_EQ(copy.memo, "the memo");
    EXPECT_EQ(copy.workSpaceUrl, "file:///tmp/work%20folder/");
    // The shown list grows to three rows once the copy is picked up.
    EXPECT_TRUE(waitForRows(vc->taskListTableView, 3));
    EXPECT_EQ(taskTitles().last(), "source");
    // No alert means the copy succeeded.
    EXPECT_EQ(alerts.openSheets(), 0);
}

// The client names of the sheet are white: they must stand out from the list they lie on, and the
// sheet comes up over its window.
TEST_F(DuplicationTest, TheSheetsClientNamesAreReadableAndItSitsOverItsWindow) {
    // Resizing and showing give the window real geometry for the placement checks.
    vc->resize(1180, 740);
    vc->show();
    vc->duplicateTaskClicked(0);
    ASSERT_TRUE(vc->selectDestinationVC);
    SelectDestinationForDuplicationVC& sheet = *vc->selectDestinationVC;
    const QColor list = sheet.tableview->palette().color(QPalette::Base);
    // A lightness below 160 (out of 255) marks a dark list background, against which white names
    // stand out.
    EXPECT_LT(list.lightness(), 160) << list.name().toStdString();
    EXPECT_TRUE(sheet.geometry().intersects(vc->window()->geometry()));
    // The sheet's centre must lie within 4 pixels (Manhattan distance) of the window's centre.
    EXPECT_LE((sheet.geometry().center() - vc->window()->geometry().center()).manhattanLength(), 4);
}

TEST_F(DuplicationTest, ACopyIntoAnotherClientLeavesTheShownListAlone) {
    // Row 0, "first", goes to Beta, where it is appended after Beta's own task.
    copyRowInto(0, 1);
    EXPECT_EQ(titlesOf(beta.id), (QStringList{"beta's", "first"}));
    EXPECT_EQ(titlesOf(acme.id), (QStringList{"first", "source"}));
    // After the event loop runs, Acme's shown list still has its two tasks, since the copy went to
    // another client.
    corvtest::spin(20);
    EXPECT_EQ(taskTitles(), (QStringList{"first", "source"}));
}

TEST_F(DuplicationTest, TheClickedTaskIsCopiedEvenWhenItsRowHasMoved) {
    // The sheet opens on row 1, the source; deleting row 0's task then moves the source to row 0,
    // yet the copy must still take the source rather than whatever now sits on row 1.
    vc->duplicateTaskClicked(1);
    ASSERT_TRUE(deleteTask(vc->realmTasks->at(0).id));
    corvtest::spin(20);
    vc->duplicationDestinationSelected(beta.id);
    EXPECT_EQ(titlesOf(beta.id), (QStringList{"beta's", "source"}));
}

TEST_F(DuplicationTest, ARowOutsideTheListNoPickedClientOrTheCloseButtonCopiesNothing) {
    // Row 2 is one past Acme's two tasks and -1 is no row, so neither opens a sheet.
    vc->duplicateTaskClicked(2);
    vc->duplicateTaskClicked(-1);
    EXPECT_FALSE(vc->selectDestinationVC);

    vc->duplicateTaskClicked(0);
    ASSERT_TRUE(vc->selectDestinationVC);
    // Duplicate with no client picked leaves the sheet open.
    vc->selectDestinationVC->findChild<QPushButton*>(QStringLiteral("duplicateButton"))->click();
    EXPECT_TRUE(vc->selectDestinationVC->isPresented());
    // Closing the sheet copies nothing, as the titles of both clients below show.
    vc->selectDestinationVC->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(vc->selectDestinationVC->isPresented());
    EXPECT_EQ(titlesOf(acme.id), (QStringList{"first", "source"}));
    EXPECT_EQ(titlesOf(beta.id), QStringList{"beta's"});
}

TEST_F(DuplicationTest, WithoutASyncUserTheUserIsToldThatNothingWasCopied) {
    vc->duplicateTaskClicked(1);
    const auto user = syncclient::SyncUser::current();
    // Logging out after the sheet opened makes the copy fail when the client is picked.
    user->logOut();
    vc->duplicationDestinationSelected(beta.id);
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("DuplicationFailed"));
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized("DuplicationFailedInfo"));
    EXPECT_FALSE(vc->selectDestinationVC->isPresented());
    // The user is made current again so the database can be read; three tasks in all means nothing
    // was added.
    syncclient::SyncUser::setCurrent(user->identity(), user->userName());
    EXPECT_EQ(titlesOf(beta.id), QStringList{"beta's"});
    EXPECT_EQ(openUserRealm()->objects<TaskItem>().size(), 3u);
}

// ---- The destination sheet while the client list changes ----------------------------------------

using ClientsByName = QHash<QString, ClientItem>;

struct DestinationCase {
    const char* name;
    // Name of the client chosen on the sheet before the change.
    const char* picked;
    // What another machine changes while the sheet is open.
    std::function<void(const ClientsByName&)> meanwhile;
    // The order the sheet shows afterwards.
    QStringList shown;
    // nullptr: nothing is copied, and the user is told that the client is gone.
    const char* copiedInto;
};

void PrintTo(const DestinationCase& c, std::ostream* out) {
    *out << c.name;
}

class DestinationChangesTest : public DuplicationTest,
                               public ::testing::WithParamInterface<DestinationCase> {};

// The sheet shows the clients as they are and copies into the client the user picked.
TEST_P(DestinationChangesTest, TheCopyGoesIntoThePickedClient) {
    const DestinationCase& c = GetParam();
    // Cora is added after setup, so the sheet lists Acme, Beta, Cora on rows 0 to 2.
    ClientsByName clients{{"Acme", acme}, {"Beta", beta}, {"Cora", addClient("Cora")}};
    vc->duplicateTaskClicked(1);
    ASSERT_TRUE(vc->selectDestinationVC);
    SelectDestinationForDuplicationVC& sheet = *vc->selectDestinationVC;
    ASSERT_EQ(sheet.tableview->numberOfRows(), 3);
    const QStringList before{"Acme", "Beta", "Cora"};
    // The picked client's row is looked up in the order before the change, e.g. Beta gives row 1.
    sheet.tableview->selectRow(static_cast<int>(before.indexOf(c.picked)));
    // Counts "source" tasks in the whole database: 1 before the copy, 2 after.
    const auto copies = [] {
        return openUserRealm()->objects<TaskItem>().filter("title = %@", "source").size();
    };

    c.meanwhile(clients);
    // The event loop runs so the sheet can take in the change before its rows are read.
    corvtest::spin(20);
    QStringList shown;
    for (int row = 0; row < sheet.tableview->numberOfRows(); ++row) {
        auto* cell = qobject_cast<SimpleCellView*>(sheet.tableview->viewAtColumn(0, row, true));
        // A row without a cell shows as "<no cell>", so the gap appears in the comparison instead
        // of being skipped.
        shown << (cell ? cell->label()->stringValue() : QStringLiteral("<no cell>"));
    }
    EXPECT_EQ(shown, c.shown);
    sheet.findChild<QPushButton*>(QStringLiteral("duplicateButton"))->click();

    if (c.copiedInto) {
        const QStringList titles = titlesOf(clients[c.copiedInto].id);
        // value() yields an empty string for an empty list, so a missing copy fails the comparison
        // instead of reading out of range.
        EXPECT_EQ(titles.value(titles.size() - 1), "source");
        EXPECT_EQ(copies(), 2u);
        EXPECT_EQ(alerts.openSheets(), 0);
    } else {
        EXPECT_EQ(copies(), 1u);
        ASSERT_EQ(alerts.openSheets(), 1);
        EXPECT_EQ(alerts.openSheet().informativeText(),
                  appkit::localized("DuplicationDestinationGoneInfo"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DestinationChangesTest,
    ::testing::Values(DestinationCase{"a_client_added_above",
                                      "Beta",
                                      [](const ClientsByName&) {
                                          // Zeta moved to index 0 pushes Beta from row 1 to 2;
                                          // removing Beta moves Cora from row 2 to 1; moving Cora
                                          // to index 0 pushes Beta down; deleting the picked Beta
                                          // leaves nothing to copy into.
                                          ASSERT_TRUE(
                                              updateClientIndex(createClient("Zeta")->id, 0));
                                      },
                                      {"Zeta", "Acme", "Beta", "Cora"},
                                      "Beta"},
                      DestinationCase{"a_client_above_removed",
                                      "Cora",
                                      [](const ClientsByName& clients) {
                                          ASSERT_TRUE(deleteClient(clients["Beta"].id));
                                      },
                                      {"Acme", "Cora"},
                                      "Cora"},
                      DestinationCase{"clients_reordered",
                                      "Beta",
                                      [](const ClientsByName& clients) {
                                          ASSERT_TRUE(updateClientIndex(clients["Cora"].id, 0));
                                      },
                                      {"Cora", "Acme", "Beta"},
                                      "Beta"},
                      DestinationCase{"the_picked_client_deleted",
                                      "Beta",
                                      [](const ClientsByName& clients) {
                                          ASSERT_TRUE(deleteClient(clients["Beta"].id));
                                      },
                                      {"Acme", "Cora"},
                                      nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- What the user is told when nothing was copied ----------------------------------------------

struct CopyFailureCase {
    const char* name;
    // Runs after the sheet opened on the source but before Beta is picked.
    std::function<void(const TaskItem& source, const ClientItem& destination)> meanwhile;
    // Localization key of the informative text expected in the alert.
    const char* infoKey;
};

void PrintTo(const CopyFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CopyFailureTest : public DuplicationTest,
                        public ::testing::WithParamInterface<CopyFailureCase> {};

TEST_P(CopyFailureTest, TheSheetSaysWhatHappened) {
    vc->duplicateTaskClicked(1);
    // The change happens after the sheet opened but before the destination is picked.
    GetParam().meanwhile(source, beta);
    vc->duplicationDestinationSelected(beta.id);
    ASSERT_EQ(alerts.openSheets(), 1);
    EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("DuplicationFailed"));
    EXPECT_EQ(alerts.openSheet().informativeText(), appkit::localized(GetParam().infoKey));
    EXPECT_FALSE(vc->selectDestinationVC->isPresented());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CopyFailureTest,
    ::testing::Values(CopyFailureCase{"the_task_is_gone",
                                      [](const TaskItem& source, const ClientItem&) {
                                          ASSERT_TRUE(deleteTask(source.id));
                                      },
                                      "DuplicationSourceGoneInfo"},
                      CopyFailureCase{"the_client_is_gone",
                                      [](const TaskItem&, const ClientItem& destination) {
                                          ASSERT_TRUE(deleteClient(destination.id));
                                      },
                                      "DuplicationDestinationGoneInfo"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(VcFixture, TheBlankFileSheetOpensWithOneCloseButtonAndCloses) {
    vc->showBlankSelection();
    QPointer<BlankDesignDataSelectionVC> first = vc->blankSelectionVC;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isPresented());
    EXPECT_EQ(first->titleTextField->text(), appkit::localized("SelectBlankFile"));
    const QList<CusRoundButton*> buttons = first->findChildren<CusRoundButton*>();
    // The sheet must hold exactly one round button, the close button with its own tag.
    ASSERT_EQ(buttons.size(), 1);
    CusRoundButton& close = *buttons.front();
    EXPECT_EQ(close.tag(), qint64(PanelButtonId::closeBlankSelection));
    EXPECT_EQ(close.size(), QSize(28, 28));
    // The close button is 28 by 28, 15 pixels from the top and right edges; QRect::right() is left
    // plus width minus 1, hence the extra 1: a button at x = W - 43 gives right = W - 16 and a
    // margin of 15.
    EXPECT_EQ(close.geometry().top(), 15);
    EXPECT_EQ(first->width() - close.geometry().right() - 1, 15);

    vc->closeBlankSelection();
    EXPECT_FALSE(first->isPresented());
    // Reopening builds a new sheet, again with a single close button, so buttons are not piled up
    // from the first opening.
    vc->showBlankSelection();
    ASSERT_TRUE(vc->blankSelectionVC);
    EXPECT_NE(vc->blankSelectionVC.data(), first.data());
    EXPECT_EQ(vc->blankSelectionVC->findChildren<CusRoundButton*>().size(), 1);
    vc->closeBlankSelection();
}

TEST(PrototypeViews, TheTaskScreenListsThreeTallRowsAndSaveAddsEvenAnEmptyText) {
    TaskManagementVC screen;
    screen.resize(600, 400);
    screen.show();
    ASSERT_TRUE(screen.tableView);
    // The screen starts with three fixed items, each row 100 pixels tall.
    EXPECT_EQ(screen.items, (QStringList{"apple", "orange", "banana"}));
    EXPECT_EQ(screen.tableView->numberOfRows(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(screen.tableView->rectOfRow(row).height(), 100);
    // Saving with an empty text field still appends an item, an empty string.
    screen.saveBtnIsClicked();
    EXPECT_EQ(screen.items.size(), 4);
    EXPECT_EQ(screen.items.last(), QString());
    EXPECT_EQ(screen.tableView->numberOfRows(), 4);
    // Saving again appends the field's text.
    screen.taskTextField->setStringValue(QStringLiteral("pear"));
    screen.saveBtnIsClicked();
    EXPECT_EQ(screen.items.last(), "pear");
}

TEST(PrototypeViews, TheGrowingCellAnimatesItsHeightConstraintTowards200) {
    ExTaskCellView cell;
    // The cell starts 50 high with its height constraint at 0.
    EXPECT_EQ(cell.height, 50);
    EXPECT_EQ(cell.heightConstraint->constant(), 0);
    cell.btnIsClickedWithSender(nullptr);
    // The click starts an animation; once the constant leaves 0 it must still be below the 200 it
    // heads for.
    ASSERT_TRUE(corvtest::waitUntil([&] { return cell.heightConstraint->constant() > 0; }));
    EXPECT_LT(cell.heightConstraint->constant(), 200);
    // The cell's label is left without a parent widget.
    EXPECT_EQ(cell.label->parentWidget(), nullptr);
}

} // namespace
