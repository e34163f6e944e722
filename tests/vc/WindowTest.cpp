// The application shell: the main window from the main interface file, closing that only hides
// it; screenshots of the window for a person to look at, and what they cannot show: texts cut
// short carry their whole text, and the parts of a row stay inside it.
#include "VcFixture.h"

#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"
#include "App/desktop/DesktopSetup.h"
#include "TestSupport.h"
#include "VC/DatePicker.h"
#include "VC/SelectDestinationForDuplicationVC.h"
#include "Views/ClientCellView.h"
#include "Views/CusButton.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTabButton.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"
#include "Views/ViewColors.h"

#include <appkit/AlertBox.h>
#include <appkit/Localization.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

class WindowTest : public VcFixture {
protected:
    void SetUp() override {
        VcFixture::SetUp();
        vc.reset();
        content = new Controller;
        window.reset(MainStoryboard::instantiateInitialController(content));
        ASSERT_EQ(MainStoryboard::contentViewController(*window), content);
        window->resize(1180, 760);
        window->show();
        ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
        alerts.answer(appkit::AlertSecondButtonReturn);
    }
    void TearDown() override {
        window.reset();
        VcFixture::TearDown();
    }

    // The window, with the open login sheet drawn over it where a sheet shows: the recording
    // presenter keeps sheets as data, so the sheet is the box the desktop would show for it.
    void saveScreenshot(const QString& name, bool withSheet = false) {
        QDir().mkpath(QStringLiteral(CORV_SCREENSHOT_DIR));
        corvtest::spin(50);
        QPixmap shot = window->grab();
        ASSERT_FALSE(shot.isNull());
        if (withSheet) {
            ASSERT_EQ(alerts.openSheets(), 1);
            appkit::AlertBox box(alerts.openSheet(), nullptr);
            box.adjustSize();
            const QPixmap sheet = box.grab();
            QPainter painter(&shot);
            painter.drawPixmap((shot.width() - sheet.width()) / 2, 30, sheet);
        }
        EXPECT_TRUE(shot.save(QStringLiteral(CORV_SCREENSHOT_DIR "/%1.png").arg(name)));
    }

    // What a user keeps in the window: three clients, the first with a long name and four tasks,
    // the first of those with a long title and a memo with a link.
    struct Sample {
        QString clients[3];
        QString tasks[4];
        QString memo;
        QString otherClientsTask;
    };
    static Sample english() {
        return {{kLongClientName, QStringLiteral("Blue Harbor"), QStringLiteral("Cedar & Sons")},
                {kLongTaskTitle, QStringLiteral("Invoice March"), QStringLiteral("Website copy"),
                 QStringLiteral("Kick-off meeting")},
                QStringLiteral("Three directions, black and white first. Brief: "
                               "https://example.com/brief"),
                QStringLiteral("Quarterly report")};
    }

    // The sample with the first client and its first task chosen, the clock at a fixed moment.
    void showData(const Sample& sample = english()) {
        const ClientItem first = addClient(sample.clients[0]);
        addClient(sample.clients[1]);
        const ClientItem third = addClient(sample.clients[2]);
        addTask(third.id, sample.otherClientsTask, false, daysFromNow(8));
        addTask(first.id, sample.tasks[0], false, daysFromNow(1), sample.memo);
        addTask(first.id, sample.tasks[1], false, daysFromNow(3));
        addTask(first.id, sample.tasks[2], false);
        addTask(first.id, sample.tasks[3], true, daysFromNow(-5));
        showFirstTask(*content);
        corvtest::spin(20);
    }

    ClientCellView* clientRow(int row) const {
        return qobject_cast<ClientCellView*>(
            content->clientListTableView->viewAtColumn(0, row, false));
    }

    void showDatePicker() {
        setLayerOpacity(content->datePickerBaseView, 1);
        content->datePickerBaseView->show();
    }

    static inline const QString kLongClientName =
        QStringLiteral("Bravo GmbH — Müller & Söhne Logistik und Lagerhaltung");
    static inline const QString kLongTaskTitle = QStringLiteral(
        "Logo sketches for the spring campaign, with the alternatives the client asked for");

    std::unique_ptr<MyWindowController> window;
    Controller* content = nullptr;
};

TEST_F(WindowTest, ClosingHidesTheWindowAndShowingBringsBackTheSameOne) {
    const ClientItem client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("open task"));
    content->loadClients();
    content->clientListTableView->selectRow(0);
    content->tabAllBtn->click();

    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(content->dateTimer->isActive());
    EXPECT_TRUE(content->checkDeadlineTimer->isActive());

    window->showWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(MainStoryboard::contentViewController(*window), content);
    EXPECT_EQ(content->clientEditingId, client.id);
    EXPECT_EQ(content->tabAllBtn->label()->textColor(), content->tabAllBtn->activeColor);
    // Showing the window again checks the signed-in user again.
    EXPECT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
}

TEST_F(WindowTest, Screenshots) {
    saveScreenshot(QStringLiteral("window-signed-out"));
    content->loginMenuItemSelected();
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
    saveScreenshot(QStringLiteral("window-login-sheet"), true);
    alerts.answer(appkit::AlertSecondButtonReturn);

    showData();
    saveScreenshot(QStringLiteral("window-with-data"));

    // A deadline picked for the task without one: the picker, then the row in amber.
    content->taskListTableView->selectRow(2);
    content->headerButtonClicked(int(PanelButtonId::showDatePicker));
    content->datePicker->setDateValue(daysFromNow(2));
    saveScreenshot(QStringLiteral("deadline-picker"));
    content->headerButtonClicked(int(PanelButtonId::setDeadline));
    ASSERT_TRUE(corvtest::waitUntil([this] {
        auto* row =
            qobject_cast<TaskCellView*>(content->taskListTableView->viewAtColumn(0, 2, false));
        return row && !row->deadLineText().isEmpty();
    }));
    saveScreenshot(QStringLiteral("deadline-set"));
    showDatePicker();
    saveScreenshot(QStringLiteral("window-date-picker"));
}

// Run by the Japanese session of this test (LANGUAGE=ja), which gives the window its Japanese
// texts and the clock its Japanese form.
TEST_F(WindowTest, ScreenshotInJapanese) {
    if (appkit::preferredLocalization() != QLatin1String("ja"))
        GTEST_SKIP() << "needs a Japanese session";
    showData({{QStringLiteral("株式会社ブラボー物流 東日本倉庫管理センター"),
               QStringLiteral("青港デザイン"), QStringLiteral("杉田工務店")},
              {QStringLiteral("春のキャンペーンのロゴ案、白黒の三案とお客様が求めた別案"),
               QStringLiteral("3月分の請求書"), QStringLiteral("ウェブサイトの文章"),
               QStringLiteral("キックオフ会議")},
              QStringLiteral("まず白黒で三案。資料: https://example.com/brief"),
              QStringLiteral("四半期報告書")});
    EXPECT_EQ(content->tabAllBtn->label()->stringValue(), appkit::localized("ALL", "ja"));
    saveScreenshot(QStringLiteral("window-japanese"));
    showDatePicker();
    saveScreenshot(QStringLiteral("window-japanese-date-picker"));
}

// The menu, the duplication sheet and Qt's own folder chooser, with the texts the program's
// start-up gives them, in the Japanese session. Compared with the Japanese texts themselves: a key
// missing from the catalogue would give back its English.
TEST_F(WindowTest, MenusSheetsAndTheFolderChooserInJapanese) {
    if (appkit::preferredLocalization() != QLatin1String("ja"))
        GTEST_SKIP() << "needs a Japanese session";
    desktop::applyDesktopIdentity();

    QStringList menu;
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    for (const QAction* action : menus.constFirst()->menu()->actions()) {
        if (!action->isSeparator())
            menu << action->text();
    }
    EXPECT_EQ(menu, (QStringList{"アカウント…", "ウインドウを閉じる", "終了"}));

    showData();
    content->duplicateTaskClicked(0);
    ASSERT_TRUE(content->selectDestinationVC);
    SelectDestinationForDuplicationVC& sheet = *content->selectDestinationVC;
    EXPECT_EQ(sheet.findChild<QPushButton*>(QStringLiteral("closeButton"))->text(),
              QString("閉じる"));
    EXPECT_EQ(sheet.findChild<QPushButton*>(QStringLiteral("duplicateButton"))->text(),
              QString("複製"));
    sheet.dismissController();

    content->selectFolderClicked();
    auto* chooser = window->findChild<QFileDialog*>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowTitle(), QString("ディレクトリの検索"));
    const auto label = [chooser](const char* name) {
        const auto* found = chooser->findChild<QLabel*>(QLatin1String(name));
        return found ? found->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(label("lookInLabel"), QString("アドレス:"));
    EXPECT_EQ(label("fileNameLabel"), QString("ディレクトリ:"));
    auto* buttons = chooser->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)
                  ? buttons->button(QDialogButtonBox::Open)->text()
                  : QString(),
              QString("選択(&C)"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString("キャンセル"));
    // A folder's kind in its list, which Qt's catalogue gives in English only.
    ASSERT_TRUE(chooser->iconProvider());
    EXPECT_EQ(chooser->iconProvider()->type(QFileInfo(QDir::homePath())), QString("フォルダ"));
    chooser->reject();
}

// The deadline picker in the window as it opens on a 1280 x 800 screen, on the month with the
// longest name and the latest time: the days, the month between its arrows, the year, hours and
// minutes are each drawn whole, in type that can be read, and the panel opens at its corner
// with its Set and Cancel buttons inside.
TEST_F(WindowTest, TheDatePickerShowsEachOfItsPartsWholeAndLegible) {
    showData();
    content->headerButtonClicked(int(PanelButtonId::showDatePicker));
    content->datePicker->setDateValue(QDateTime(QDate(2026, 9, 30), QTime(23, 45)));
    corvtest::spin(50);
    saveScreenshot(QStringLiteral("date-picker-parts"));

    DatePicker* picker = content->datePicker;
    QCalendarWidget* calendar = picker->calendar();
    const auto part = [calendar](const char* name) {
        return calendar->findChild<QToolButton*>(QLatin1String(name));
    };
    QToolButton* previous = part("qt_calendar_prevmonth");
    QToolButton* month = part("qt_calendar_monthbutton");
    QToolButton* year = part("qt_calendar_yearbutton");
    QToolButton* next = part("qt_calendar_nextmonth");
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QTimeEdit* time = picker->timeEdit();
    ASSERT_TRUE(previous && month && year && next && days);
    const auto inPicker = [picker](const QWidget* widget) {
        return QRect(widget->mapTo(picker, QPoint(0, 0)), widget->size());
    };

    // The month and the year whole, the arrows beside them and not over them; the month's menu
    // arrow, in the button's bottom right corner, beside the centred name.
    for (QToolButton* button : {month, year})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    const int menuArrow =
        month->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, month);
    EXPECT_GE(month->width(),
              month->fontMetrics().horizontalAdvance(month->text()) + 2 * menuArrow);
    const QToolButton* row[] = {previous, month, year, next};
    for (int left = 0; left < 3; ++left)
        EXPECT_LE(inPicker(row[left]).right(), inPicker(row[left + 1]).left()) << left;
    // Every day column holds a two-digit day, every row a line of text, all in view.
    const QFontMetrics digits(days->font());
    int gridWidth = 0;
    for (int column = 0; column < 7; ++column) {
        EXPECT_GE(days->columnWidth(column), digits.horizontalAdvance(QStringLiteral("30")) + 4);
        gridWidth += days->columnWidth(column);
    }
    for (int week = 0; week < 7; ++week)
        EXPECT_GE(days->rowHeight(week), digits.height()) << week;
    EXPECT_LE(gridWidth, days->viewport()->width());
    // Hours and minutes whole.
    EXPECT_GE(time->width(), time->sizeHint().width());
    EXPECT_GE(time->height(), time->sizeHint().height());
    for (const QWidget* text : {static_cast<QWidget*>(days), static_cast<QWidget*>(month),
                                static_cast<QWidget*>(year), static_cast<QWidget*>(time)}) {
        EXPECT_GE(QFontInfo(text->font()).pixelSize(), 11) << text->objectName().toStdString();
        EXPECT_TRUE(picker->rect().contains(inPicker(text))) << text->objectName().toStdString();
    }

    // At its corner of the window, inside it, with the buttons below the picker.
    const QRect panel = content->datePickerBaseView->geometry();
    EXPECT_EQ(panel.right() + 1, content->width() - 40);
    EXPECT_EQ(panel.top(), 60);
    EXPECT_TRUE(content->rect().contains(panel));
    EXPECT_TRUE(content->datePickerBaseView->rect().contains(picker->geometry()));
    const QList<CusButton*> buttons = content->datePickerBaseView->findChildren<CusButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (const CusButton* button : buttons) {
        EXPECT_TRUE(content->datePickerBaseView->rect().contains(button->geometry()));
        EXPECT_GT(button->y(), picker->geometry().bottom());
    }
}

// How far apart two colours stand for reading, from 1 (the same) to 21 (black on white), as the
// web's accessibility guidelines measure it; 4.5 is their least for text of this size.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](float channel) {
            return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

TEST_F(WindowTest, TheDatePickersCancelReadsOnItsGreyFill) {
    CusButton* cancel = nullptr;
    for (CusButton* button : content->datePickerBaseView->findChildren<CusButton*>())
        if (button->tag() == qint64(PanelButtonId::cancelDatePicker))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->bgColor());
    EXPECT_EQ(*cancel->bgColor(), grey(0.71));
    EXPECT_EQ(cancel->label()->stringValue(), appkit::localized("Cancel"));
    EXPECT_GE(contrastRatio(cancel->label()->textColor(), *cancel->bgColor()), 4.5)
        << cancel->label()->textColor().name().toStdString();
}

TEST_F(WindowTest, TextsCutShortEndInAnEllipsisAndShowTheirWholeTextAsTooltip) {
    showData();
    ClientCellView* longName = clientRow(0);
    ClientCellView* shortName = clientRow(1);
    ASSERT_TRUE(longName && shortName);
    const struct {
        const char* what;
        TextField* field;
        QString whole;
        bool cut;
    } cases[] = {
        {"client row", longName->label(), kLongClientName, true},
        {"client row that fits", shortName->label(), QStringLiteral("Blue Harbor"), false},
        {"client header", content->clientNameLabel, kLongClientName, true},
        {"task header", content->taskTitleTextField, kLongTaskTitle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.field->stringValue(), c.whole);
        const bool wider =
            c.field->fontMetrics().horizontalAdvance(c.whole) > c.field->textRect().width();
        EXPECT_EQ(wider, c.cut);
        EXPECT_EQ(c.field->toolTip(), c.cut ? c.whole : QString());
    }
    // Resting the pointer on the cut name shows the whole of it.
    TextField* name = longName->label();
    QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), name->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(name, &rest);
    EXPECT_EQ(QToolTip::text(), kLongClientName);
    QToolTip::hideText();

    // A wider window gives the header room: the whole title shows and the tooltip goes.
    window->resize(2400, 760);
    ASSERT_TRUE(corvtest::waitUntil([this] { return content->taskTitleTextField->width() > 900; }));
    EXPECT_EQ(content->taskTitleTextField->toolTip(), QString());
}

TEST_F(WindowTest, TheClientCounterLiesInsideItsRowBesideTheName) {
    showData();
    appkit::TableView* table = content->clientListTableView;
    for (int clientWidth : {360, 210}) {
        SCOPED_TRACE(clientWidth);
        QSplitter* columns = content->horizontalSplitView;
        columns->setSizes({clientWidth, columns->width() - clientWidth - columns->handleWidth()});
        corvtest::spin(20);
        ASSERT_EQ(content->clientListPanel->width(), clientWidth);
        for (int row = 0; row < table->numberOfRows(); ++row) {
            ClientCellView* cell = clientRow(row);
            ASSERT_TRUE(cell);
            const QRect inRow = table->rectOfRow(row).intersected(table->viewport()->rect());
            const QRect counter(cell->taskCounterLabel()->mapTo(table->viewport(), QPoint(0, 0)),
                                cell->taskCounterLabel()->size());
            EXPECT_TRUE(inRow.contains(counter)) << row;
            EXPECT_LT(counter.right(), inRow.right() - 4) << row;
            EXPECT_LT(cell->label()->geometry().right(), cell->taskCounterLabel()->x()) << row;
        }
    }
}

TEST_F(WindowTest, TheTabsAndTheNewTaskFieldKeepTheColumnsMargins) {
    for (int columnWidth : {320, 210}) {
        SCOPED_TRACE(columnWidth);
        auto* columns =
            qobject_cast<QSplitter*>(content->taskListPanel->parentWidget()->parentWidget());
        ASSERT_TRUE(columns);
        columns->setSizes({columnWidth, columns->width() - columnWidth - columns->handleWidth()});
        corvtest::spin(20);
        const int width = content->taskListPanel->width();
        ASSERT_EQ(width, columnWidth);
        const QRect all = content->tabAllBtn->geometry();
        const QRect ongoing = content->tabOngoingBtn->geometry();
        const QRect done = content->tabDoneBtn->geometry();
        EXPECT_EQ(all.left(), 8);
        EXPECT_EQ(width - 1 - done.right(), 8);
        EXPECT_LE(std::abs((ongoing.left() - all.right()) - (done.left() - ongoing.right())), 1);
        EXPECT_EQ(content->taskTextField->geometry(), QRect(8, 50, width - 16, 27));
    }
}

TEST_F(WindowTest, TheMemoDrawsLinksInTheWindowsAccentAtItsOwnSize) {
    showData();
    CusNoteTextField* memo = content->noteTextView;
    ASSERT_TRUE(memo->toPlainText().contains(QLatin1String("https://example.com/brief")));
    EXPECT_EQ(memo->font().pixelSize(), 16);
    const QTextBlock block = memo->document()->firstBlock();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(block.text().mid(formats[0].start, formats[0].length),
              QLatin1String("https://example.com/brief"));
    EXPECT_EQ(formats[0].format.foreground().color(), windowAccentColor());

    // Pasted rich text takes the memo's own look.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<span style='font-size:30px;color:red'>big</span>"));
    mime->setText(QStringLiteral("big"));
    memo->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setMimeData(mime);
    memo->paste();
    QTextCursor last(memo->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock);
    EXPECT_TRUE(memo->toPlainText().endsWith(QLatin1String("big")));
    EXPECT_NE(last.charFormat().font().pixelSize(), 30);
    EXPECT_NE(last.charFormat().foreground().color(), QColor(Qt::red));
}

} // namespace
