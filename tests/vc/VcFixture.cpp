/*
 * Builds, for each test, the real controller on the real store: animations off, recording alert,
 * workspace and sound objects installed, a fresh sync user made current, the window shown, and the
 * login sheet that showing it raises answered. TearDown undoes this, the controller first. The
 * helpers either write records straight to the store (addClient, addTask) or read what the tables
 * and the controller's lists show (clientCell, taskTitles, taskItemIds, realmTaskIds). loadClients
 * and waitForRows spin the event loop so that the store's notifications reach the tables before a
 * test checks them.
 */
#include "VcFixture.h"

#include "TestSupport.h"

#include "Views/CusTabButton.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

#include <appkit/ImplicitAnimation.h>
#include <client/SyncUser.h>

#include <QUuid>

void VcFixture::SetUp() {
    // The panels' fades and moves end as they start; the tests of the animations turn them on.
    appkit::setAnimationsEnabled(false);
    // The recording objects are held in members, so they last as long as the fixture.
    alertsInstalled_.emplace(alerts);
    workspaceInstalled_.emplace(workspace);
    soundsInstalled_.emplace(sounds);
    // A new random identity for each test gives it a user, and so a database, of its own.
    syncclient::SyncUser::setCurrent(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     QStringLiteral("tester@example.com"));
    vc = std::make_unique<Controller>();
    vc->resize(1180, 740);
    vc->show();
    // Showing the view checks the signed-in user; with nobody stored that asks for a login.
    ASSERT_TRUE(corvtest::waitUntil([this] { return alerts.openSheets() == 1; }));
    alerts.answer(appkit::AlertSecondButtonReturn);
}

void VcFixture::TearDown() {
    // The controller is destroyed first, while its user is still current; then animations go back
    // on and the user is logged out.
    vc.reset();
    appkit::setAnimationsEnabled(true);
    if (const auto user = syncclient::SyncUser::current())
        user->logOut();
}

void VcFixture::loadClients() {
    vc->loadClients();
    // Gives the store's notifications time to reach the tables.
    corvtest::spin(20);
}

ClientItem VcFixture::addClient(const QString& name) {
    const auto client = createClient(name);
    EXPECT_TRUE(client.has_value());
    // If creation fails, the EXPECT records the failure and a default ClientItem is returned, so
    // the test runs on.
    return client.value_or(ClientItem{});
}

TaskItem VcFixture::addTask(const QString& clientId, const QString& title, bool done,
                            std::optional<QDateTime> deadLine, const QString& memo,
                            const QString& workSpaceUrl) {
    auto task = createTask(title);
    EXPECT_TRUE(task.has_value());
    // Without a created task there is nothing to append or update, so an empty TaskItem is
    // returned.
    if (!task)
        return {};
    // The task is appended to its client before any optional update is written.
    EXPECT_TRUE(appendTaskToClient(clientId, *task));
    if (done) {
        EXPECT_TRUE(updateTaskDone(task->id, true));
    }
    if (deadLine) {
        EXPECT_TRUE(updateTaskDeadLine(task->id, deadLine));
    }
    if (!memo.isEmpty()) {
        EXPECT_TRUE(updateTaskMemo(task->id, memo));
    }
    if (!workSpaceUrl.isEmpty()) {
        EXPECT_TRUE(updateTaskWorkSpaceUrl(task->id, workSpaceUrl));
    }
    // Read back from the store, so the returned item holds every update made above.
    return fetchTask(task->id).value_or(TaskItem{});
}

void VcFixture::showFirstTask(Controller& controller) {
    controller.loadClients();
    // A fixed moment, and a tick, so the clock label shows it.
    controller.currentDate = [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 41)); };
    controller.tick();
    controller.clientListTableView->selectRow(0);
    // The ALL tab lists the task whether it is done or not.
    controller.tabAllBtn->click();
    controller.taskListTableView->selectRow(0);
}

QDateTime VcFixture::daysFromNow(int days) {
    // Noon keeps the value inside its day; for example daysFromNow(0) is today at 12:00.
    return QDateTime(QDate::currentDate().addDays(days), QTime(12, 0));
}

ClientCellView* VcFixture::clientCell(int row) const {
    // The true argument makes a cell for a row that has none on screen; qobject_cast gives null if
    // the view is not a ClientCellView.
    return qobject_cast<ClientCellView*>(vc->clientListTableView->viewAtColumn(0, row, true));
}

TaskCellView* VcFixture::taskCell(int row) const {
    return qobject_cast<TaskCellView*>(vc->taskListTableView->viewAtColumn(0, row, true));
}

QStringList VcFixture::clientNames() const {
    QStringList names;
    for (int row = 0; row < vc->clientListTableView->numberOfRows(); ++row) {
        ClientCellView* cell = clientCell(row);
        // The placeholder keeps one entry per row, so the list's length always equals the row
        // count.
        names << (cell ? cell->label()->stringValue() : QStringLiteral("<no cell>"));
    }
    return names;
}

QStringList VcFixture::taskTitles() const {
    QStringList titles;
    for (int row = 0; row < vc->taskListTableView->numberOfRows(); ++row) {
        TaskCellView* cell = taskCell(row);
        titles << (cell ? cell->title() : QStringLiteral("<no cell>"));
    }
    return titles;
}

QStringList VcFixture::taskItemIds() const {
    QStringList ids;
    for (const auto& item : vc->taskItems)
        ids << item.id;
    return ids;
}

QStringList VcFixture::realmTaskIds() const {
    QStringList ids;
    // Empty while the controller holds no displayed result.
    if (vc->realmTasks) {
        for (const TaskItem& task : *vc->realmTasks)
            ids << task.id;
    }
    return ids;
}

bool VcFixture::waitForRows(appkit::TableView* table, int rows) {
    // Polls the event loop through waitUntil and returns whether the count was reached.
    return corvtest::waitUntil([table, rows] { return table->numberOfRows() == rows; });
}
