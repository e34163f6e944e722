// The client list and the chosen client's task list, kept in step with the database: two live
// results, their observations and the task rows' data.
#include "Realm/ConsoleLog.h"
#include "Realm/DayArithmetic.h"
#include "Realm/ListOrder.h"
#include "Realm/RealmModels.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/ResultRows.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/TableView.h>

#include <algorithm>

namespace {

QString positionsText(const std::vector<int>& positions) {
    QStringList parts;
    for (int position : positions)
        parts << QString::number(position);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The diagnostic lines of one update of a live list.
void logUpdate(const QString& event, const QString& suffix, const store::CollectionChange& change) {
    logLine(event);
    logLine(QStringLiteral("insertions") + suffix + QLatin1Char(' ') +
            positionsText(change.insertions));
    logLine(QStringLiteral("deletions") + suffix + QLatin1Char(' ') +
            positionsText(change.deletions));
    logLine(QStringLiteral("modifications") + suffix + QLatin1Char(' ') +
            positionsText(change.modifications));
}

std::vector<int> sortedPositions(std::vector<int> positions, bool descending) {
    if (descending)
        std::sort(positions.begin(), positions.end(), std::greater<>());
    else
        std::sort(positions.begin(), positions.end());
    return positions;
}

} // namespace

std::unique_ptr<TaskCellView> MainTaskManagementVC::makeTaskCell(const TaskItem& task) {
    auto cell = std::make_unique<TaskCellView>();
    cell->setupBaseView();
    cell->setupDoneIcon();
    cell->setupTitleLabel(task.title);
    cell->id = task.id;
    cell->memoText = task.memo;
    cell->workspaceUrl = task.workSpaceUrl;
    cell->setDoneState(task.done);
    cell->setupDateLabel(QString());
    if (task.deadLine)
        cell->setDeadLineText(*task.deadLine);
    cell->object = task;
    return cell;
}

std::unique_ptr<TaskCellView> MainTaskManagementVC::makeTaskRowCell(const TaskItem& task) {
    std::unique_ptr<TaskCellView> cell = makeTaskCell(task);
    cell->setTitleDelegate(this);
    if (!task.done && task.deadLine) {
        const int days = remainingDays(*task.deadLine);
        logLine(QStringLiteral("remaining-day-task: %1").arg(days));
        cell->setDeadLineColor(days);
    }
    return cell;
}

TaskCellView* MainTaskManagementVC::addSearchTaskItem(std::unique_ptr<TaskCellView> cell) {
    // Handed to the table's viewport at once: the viewport alone owns it from here.
    cell->hide();
    cell->setParent(taskSearchResultTableView ? taskSearchResultTableView->viewport() : this);
    searchTaskItems.emplace_back(cell.get());
    return cell.release();
}

void MainTaskManagementVC::loadClients() {
    clientItems.clear();
    if (clientListTableView)
        clientListTableView->reloadData();
    realmClients = clientsInDisplayOrder();
    if (clientListTableView)
        clientListTableView->reloadData();
    if (realmClients) {
        notificationToken = realmClients->observe(
            [self = QPointer<MainTaskManagementVC>(this)](const store::CollectionChange& change) {
                if (self)
                    self->clientsChanged(change);
            });
    } else {
        notificationToken = store::NotificationToken();
    }
    showRestoringState();
}

void MainTaskManagementVC::loadTasks(const QString& clientId, SortType sortType) {
    taskItems.clear();
    // A client that is gone and a database that cannot be read both leave the list empty.
    const std::optional<ClientItem> client = fetchClient(clientId).optional();
    if (!client)
        return;
    const store::Results<TaskItem> ordered = inDisplayOrder(client->tasks);
    switch (sortType) {
    case SortType::allTasks:
        realmTasks = ordered;
        break;
    case SortType::ongoingTasks:
        realmTasks = ordered.filter(QStringLiteral("done = NO"));
        break;
    case SortType::doneTasks:
        realmTasks = ordered.filter(QStringLiteral("done = YES"));
        break;
    default:
        break;
    }
    logLine(QStringLiteral("realmTasksCount: %1")
                .arg(realmTasks ? QString::number(realmTasks->size()) : QStringLiteral("nil")));
    if (realmTasks) {
        notificationTokenForTask = realmTasks->observe(
            [self = QPointer<MainTaskManagementVC>(this)](const store::CollectionChange& change) {
                if (self)
                    self->tasksChanged(change);
            });
        logLine(QStringLiteral("make task 1"));
        taskItems.reserve(realmTasks->size());
        for (const TaskItem& task : *realmTasks) {
            logLine(QStringLiteral("make task 2"));
            logLine(task.title);
            taskItems.push_back(TaskRowData::forTask(task));
        }
    } else {
        notificationTokenForTask = store::NotificationToken();
    }
    if (taskListTableView)
        taskListTableView->reloadData();
}

void MainTaskManagementVC::applyChange(appkit::TableView& table,
                                       const store::CollectionChange& change,
                                       const std::function<void(int)>& afterRowReload) {
    // Each removal applies to the rows as the one before left them, so several removals go from
    // the highest row down; insertions name rows of the new result, lowest first.
    table.beginUpdates();
    for (int row : sortedPositions(change.deletions, true))
        table.removeRows({row}, appkit::RowAnimation::Fade);
    for (int row : sortedPositions(change.insertions, false))
        table.insertRows({row}, appkit::RowAnimation::Fade);
    table.endUpdates();
    for (int row : change.modifications) {
        table.reloadDataForRowIndexes({row}, {0});
        if (afterRowReload)
            afterRowReload(row);
    }
}

void MainTaskManagementVC::clientsChanged(const store::CollectionChange& change) {
    switch (change.type) {
    case store::CollectionChange::Type::initial:
        logLine(QStringLiteral("got event from realm in initial"));
        keepingRowEdit(clientListTableView, [this] {
            if (clientListTableView)
                clientListTableView->reloadData();
        });
        break;
    case store::CollectionChange::Type::update:
        logUpdate(QStringLiteral("got event from realm"), QString(), change);
        keepingRowEdit(clientListTableView, [this, &change] {
            if (clientListTableView)
                applyChange(*clientListTableView, change);
        });
        // A task deleted elsewhere changes its client, also when the task list does not show it.
        clearShownTaskIfGone();
        break;
    case store::CollectionChange::Type::error:
        // The list stays as it is; the observation has nothing more to give.
        logLine(QStringLiteral("client list observation failed: ") + change.error);
        notificationToken.invalidate();
        // A damaged database was moved aside: the window starts over on the new one.
        if (isUserRealmRestoring())
            refreshAllPanels();
        return;
    }
    showRestoringState();
}

void MainTaskManagementVC::tasksChanged(const store::CollectionChange& change) {
    if (!realmTasks)
        return;
    switch (change.type) {
    case store::CollectionChange::Type::initial:
        logLine(QStringLiteral("got event from realm in initial"));
        reloadTaskTable();
        break;
    case store::CollectionChange::Type::update:
        logUpdate(QStringLiteral("got event from realm task"), QStringLiteral(" for task"), change);
        keepingRowEdit(taskListTableView, [this, &change] {
            updateTaskItems(change);
            if (!taskListTableView)
                return;
            applyChange(*taskListTableView, change, [this](int row) {
                if (holdsRow(realmTasks, row))
                    logLine(QStringLiteral("update-item: ") + realmTasks->at(row).title);
            });
        });
        if (!change.deletions.empty())
            clearShownTaskIfGone();
        break;
    case store::CollectionChange::Type::error:
        logLine(QStringLiteral("task list observation failed: ") + change.error);
        notificationTokenForTask.invalidate();
        break;
    }
}

// Brings the row data in step with the result by the same change the table gets: the rows that
// stayed keep their entries, so an update costs what changed, not the whole list.
void MainTaskManagementVC::updateTaskItems(const store::CollectionChange& change) {
    const std::size_t newCount = realmTasks->size();
    const std::size_t oldCount = newCount + change.deletions.size() - change.insertions.size();
    const auto rebuildAll = [this] {
        taskItems.clear();
        taskItems.reserve(realmTasks->size());
        for (const TaskItem& task : *realmTasks)
            taskItems.push_back(TaskRowData::forTask(task));
    };
    if (taskItems.size() < oldCount) {
        rebuildAll();
        return;
    }
    // Cells that the add-task steps appended after the shown tasks end here.
    taskItems.resize(oldCount);
    for (int row : sortedPositions(change.deletions, true)) {
        if (row >= 0 && static_cast<std::size_t>(row) < taskItems.size())
            taskItems.erase(taskItems.begin() + row);
    }
    for (int row : sortedPositions(change.insertions, false)) {
        if (row < 0 || static_cast<std::size_t>(row) > taskItems.size())
            break;
        taskItems.insert(taskItems.begin() + row, TaskRowData::forTask(realmTasks->at(row)));
    }
    for (int row : change.modifications) {
        if (row >= 0 && static_cast<std::size_t>(row) < taskItems.size())
            taskItems[row] = TaskRowData::forTask(realmTasks->at(row));
    }
    if (taskItems.size() != newCount)
        rebuildAll();
}

void MainTaskManagementVC::reloadTaskTable() {
    keepingRowEdit(taskListTableView, [this] {
        if (taskListTableView)
            taskListTableView->reloadDataSelecting(
                selectedTaskItem ? taskRowOf(selectedTaskItem->id) : -1);
    });
}

int MainTaskManagementVC::clientRowOf(const QString& clientId) const {
    return rowOfId(realmClients, clientId);
}

int MainTaskManagementVC::taskRowOf(const QString& taskId) const {
    if (taskId.isEmpty())
        return -1;
    // The row data is in step with the shown result and is read without the database.
    const auto found =
        std::find_if(taskItems.begin(), taskItems.end(),
                     [&taskId](const TaskRowData& item) { return item.id == taskId; });
    const int row = static_cast<int>(found - taskItems.begin());
    return found != taskItems.end() && holdsRow(realmTasks, row) ? row : -1;
}

void MainTaskManagementVC::clearTaskList() {
    realmTasks.reset();
    notificationTokenForTask.invalidate();
    taskItems.clear();
    if (taskListTableView)
        taskListTableView->reloadData();
}

void MainTaskManagementVC::refreshAllPanels() {
    selectedTaskItem.reset();
    clientEditingId.reset();
    selectedClientItem.reset();
    // The shown rows go with their results, and so do their observations: nothing rebuilds or
    // updates a row of the old lists afterwards.
    realmClients.reset();
    notificationToken.invalidate();
    if (clientListTableView)
        clientListTableView->reloadData();
    clearTaskList();
    clearTaskDetail();
    clientNameLabel->setStringValue(QString());
    clearWorkingFolderPanel();
    dimNoteView();
    loadClients();
}
