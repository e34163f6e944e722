// Rows, heights and cells of the window's four tables, told apart by their tags.
#include "Browser/FileCellView.h"
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/ResultRows.h"
#include "Views/ClientCellView.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"

#include <appkit/TableView.h>

#include <cmath>

namespace {

// Returns null for a row out of range, and also for a cell already deleted, since a QPointer
// becomes null when its object is destroyed.
template <class Cell> Cell* cellAt(const std::vector<QPointer<Cell>>& cells, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= cells.size())
        return nullptr;
    return cells[static_cast<std::size_t>(row)];
}

// A task row that has no row data yet is as high as a task with a one-line title.
qreal emptyTaskRowHeight() {
    // A function-local static, so the height is measured once, on first use, for a one-space
    // title.
    static const qreal height = TaskRowData::cellHeightForTitle(QStringLiteral(" "));
    return height;
}

} // namespace

// Counts come from realmClients and realmTasks, or 0 when either is null; from filesList for
// files; and from the kept search cells for results. An unknown tag gives 0.
int MainTaskManagementVC::numberOfRows(appkit::TableView& table) {
    logLine(table.objectName());
    switch (static_cast<TableTag>(table.tag())) {
    case TableTag::clientTable:
        logLine(QStringLiteral("client-list"));
        return realmClients ? static_cast<int>(realmClients->size()) : 0;
    case TableTag::taskTable:
        logLine(QStringLiteral("task_list"));
        return realmTasks ? static_cast<int>(realmTasks->size()) : 0;
    case TableTag::fileTable:
        return static_cast<int>(filesList().size());
    case TableTag::searchResultTable:
        logLine(QStringLiteral("search result count"));
        return static_cast<int>(searchTaskItems.size());
    }
    return 0;
}

// Fractional heights are rounded up, so 57.2 becomes 58. Task rows read taskItems, which can lag
// behind realmTasks, so rows without data fall back to the one-line height.
int MainTaskManagementVC::heightOfRow(appkit::TableView& table, int row) {
    switch (static_cast<TableTag>(table.tag())) {
    case TableTag::clientTable:
        return 42;
    case TableTag::taskTable: {
        const bool known = row >= 0 && static_cast<std::size_t>(row) < taskItems.size();
        const int height = static_cast<int>(std::ceil(
            known ? taskItems[static_cast<std::size_t>(row)].cellHeight : emptyTaskRowHeight()));
        logLine(QStringLiteral("height: %1").arg(height));
        return height;
    }
    case TableTag::fileTable:
        return 40;
    case TableTag::searchResultTable: {
        const TaskCellView* cell = cellAt(searchTaskItems, row);
        return static_cast<int>(std::ceil(cell ? cell->cellHeight() : emptyTaskRowHeight()));
    }
    }
    return 0;
}

// The status bar is cleared to transparent first, then given the selected colour if this client is
// the one being edited. The counter gets a deadline colour only when some nearest deadline exists.
void MainTaskManagementVC::fillClientRowCell(ClientCellView& cell, const ClientItem& client) {
    cell.setupStatusBar();
    cell.setupClientNameLabel(client.name);
    cell.setupTaskCounterLabel();
    cell.statusBar()->setLayerBackgroundColor(QColor(Qt::transparent));
    cell.id = client.id;
    cell.label()->setDelegate(this);
    cell.label()->setIdentifier(QStringLiteral("client"));
    cell.setRemainingTaskCount(countUndoneTasks(client.id));
    const std::optional<int> days = daysToNearestDeadline(client.id);
    logLine(days ? QString::number(*days) : QStringLiteral("nil"));
    if (days)
        cell.setCounterDeadlineColor(*days);
    if (clientEditingId == client.id)
        cell.statusBar()->setLayerBackgroundColor(ClientCellView::selectedStatusColor());
}

// Client and task cells are built anew on each call, while search cells are handed out from
// searchTaskItems. Any row that cannot be served gets a blank widget, so the table never receives
// null.
QWidget* MainTaskManagementVC::viewForRow(appkit::TableView& table, int row) {
    switch (static_cast<TableTag>(table.tag())) {
    case TableTag::clientTable: {
        if (!holdsRow(realmClients, row))
            break;
        logLine(QStringLiteral("client-cell"));
        auto* cell = new ClientCellView;
        fillClientRowCell(*cell, realmClients->at(static_cast<std::size_t>(row)));
        return cell;
    }
    case TableTag::taskTable: {
        if (!holdsRow(realmTasks, row))
            break;
        logLine(QStringLiteral("task-cell"));
        const TaskItem task = realmTasks->at(static_cast<std::size_t>(row));
        logLine(task.title);
        std::unique_ptr<TaskCellView> cell = makeTaskRowCell(task);
        cell->setSelectedStyle(selectedTaskItem && selectedTaskItem->id == task.id);
        // Ownership of the new cell passes to the table.
        return cell.release();
    }
    case TableTag::fileTable:
        return makeFileCell(row);
    case TableTag::searchResultTable:
        logLine(QStringLiteral("search cell"));
        if (TaskCellView* cell = cellAt(searchTaskItems, row))
            return cell;
        break;
    }
    return new QWidget;
}

void MainTaskManagementVC::tableDidReleaseRowView(appkit::TableView& table, QWidget* view) {
    // The search-result cells are handed out again each time their row is shown; they stay
    // with the viewport, hidden.
    if (static_cast<TableTag>(table.tag()) == TableTag::searchResultTable) {
        for (TaskCellView* cell : searchTaskItems) {
            if (cell == view) {
                view->hide();
                return;
            }
        }
    }
    // Any other view, including one from the search table that is not a kept cell, goes to the
    // base class.
    appkit::TableDataSource::tableDidReleaseRowView(table, view);
}
