// The application shell: the main window from the main interface file, closing that only hides
// it, and screenshots of the window for a person to look at.
#include "VcFixture.h"

#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"
#include "TestSupport.h"
#include "VC/DatePicker.h"
#include "Views/CusTabButton.h"
#include "Views/TaskTableView.h"
#include "Views/TextField.h"

#include <QDir>
#include <QTimer>

namespace {

class WindowTest : public VcFixture {
protected:
    void SetUp() override {
        VcFixture::SetUp();
        vc.reset();
        window.reset(MainStoryboard::instantiateInitialController());
        content = MainStoryboard::contentViewController(*window);
        window->resize(1180, 760);
        window->show();
        ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
        alerts.answer(appkit::AlertSecondButtonReturn);
    }
    void TearDown() override {
        window.reset();
        VcFixture::TearDown();
    }

    void saveScreenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(CORV_SCREENSHOT_DIR));
        corvtest::spin(50);
        const QPixmap shot = window->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral(CORV_SCREENSHOT_DIR "/%1.png").arg(name)));
    }

    std::unique_ptr<MyWindowController> window;
    MainTaskManagementVC* content = nullptr;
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

    const ClientItem acme = addClient(QStringLiteral("Acme Studio"));
    addClient(QStringLiteral("Blue Harbor"));
    const ClientItem third = addClient(QStringLiteral("Cedar & Sons"));
    addTask(third.id, QStringLiteral("Quarterly report"), false, daysFromNow(8));
    addTask(acme.id, QStringLiteral("Logo sketches for the spring campaign"), false, daysFromNow(1),
            QStringLiteral("Three directions, black and white first."));
    addTask(acme.id, QStringLiteral("Invoice March"), false, daysFromNow(3));
    addTask(acme.id, QStringLiteral("Website copy"), false);
    addTask(acme.id, QStringLiteral("Kick-off meeting"), true, daysFromNow(-5));
    content->loadClients();
    content->currentDate = [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 41)); };
    content->tick();
    content->clientListTableView->selectRow(0);
    content->tabAllBtn->click();
    content->taskListTableView->selectRow(0);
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
}

} // namespace
