// What choosing a row of one of the four tables does: a client shows its tasks, a task fills
// the detail and opens its working folder, a file row is the browser's chosen entry, and a
// search result leads to its client and then to the task.
#include "Browser/DropboxRelativeFolder.h"
#include "Realm/ConsoleLog.h"
#include "VC/DatePicker.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/ResultRows.h"
#include "Views/ClientCellView.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTabButton.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/Images.h>
#include <appkit/MainQueue.h>
#include <appkit/TableView.h>

namespace {

// The delay between choosing a search result's client and choosing the task itself.
constexpr int kSearchedTaskDelayMs = 300;

} // namespace

// Both selection entry points run the same handler, so anything that changes a table's selection
// goes through the switch below.
void MainTaskManagementVC::tableSelectionDidChange(appkit::TableView& table) {
    tableViewSelectionDidChange(table);
}

// The table's tag picks the case. For the client and task tables, a row that is negative or past
// the end of the shown list leaves everything as it was. For the file table, such a row clears the
// chosen entry instead.
void MainTaskManagementVC::tableViewSelectionDidChange(appkit::TableView& table) {
    const int row = table.selectedRow();
    switch (static_cast<TableTag>(table.tag())) {
    case TableTag::clientTable: {
        if (!holdsRow(realmClients, row))
            return;
        const ClientItem client = realmClients->at(static_cast<std::size_t>(row));
        logLine(QStringLiteral("client: %1 %2").arg(client.id, client.name));
        clientNameLabel->setStringValue(client.name);
        // Every client cell that can be found loses its highlight before the chosen row gets one.
        // A row whose view lookup gives no ClientCellView is skipped.
        for (int shown = 0; shown < static_cast<int>(realmClients->size()); ++shown) {
            if (auto* cell = qobject_cast<ClientCellView*>(table.viewAtColumn(0, shown, false)))
                cell->statusBar()->setLayerBackgroundColor(QColor(Qt::transparent));
        }
        // The chosen client is kept by its record, whether or not its row is on screen.
        table.scrollRowToVisible(row);
        if (auto* cell = qobject_cast<ClientCellView*>(table.viewAtColumn(0, row, false)))
            cell->statusBar()->setLayerBackgroundColor(ClientCellView::selectedStatusColor());
        // The chosen row and id are kept for the rename handler, which compares clientEditingId to
        // decide whether the header label shows the new name.
        clientEditingRow = row;
        clientEditingId = client.id;
        // A separate cell is filled from the record, so selectedClientItem does not depend on the
        // table keeping the row's cell. Sorting and new tasks read its id.
        selectedClientItem = std::make_shared<ClientCellView>();
        fillClientRowCell(*selectedClientItem, client);

        // The task list is reloaded with all tasks, and the detail and folder panels are emptied,
        // before either tab is clicked.
        loadTasks(client.id, SortType::allTasks);
        clearTaskDetail();
        clearWorkingFolderPanel();
        showTabAsChosen(tabAllBtn);
        // A search hit clicks ALL, so the searched task is listed whatever its state; a plain
        // choice clicks ONGOING. The flag is cleared here, so it affects only one client
        // selection.
        if (isSearchResultAction) {
            tabAllBtn->click();
            isSearchResultAction = false;
        } else {
            tabOngoingBtn->click();
        }
        dimNoteView();
        return;
    }
    case TableTag::taskTable: {
        if (!holdsRow(realmTasks, row))
            return;
        const TaskItem task = realmTasks->at(static_cast<std::size_t>(row));
        // Every task cell that can be found is unstyled first, so only the chosen row ends up
        // styled.
        for (int shown = 0; shown < static_cast<int>(realmTasks->size()); ++shown) {
            if (auto* cell = qobject_cast<TaskCellView*>(table.viewAtColumn(0, shown, false)))
                cell->setSelectedStyle(false);
        }
        table.scrollRowToVisible(row);
        if (auto* cell = qobject_cast<TaskCellView*>(table.viewAtColumn(0, row, false)))
            cell->setSelectedStyle(true);
        // The chosen task is kept by a cell of its own, built from its record.
        std::shared_ptr<TaskCellView> chosen = makeTaskRowCell(task);
        chosen->setSelectedStyle(true);
        logLine(chosen->title());

        taskTitleTextField->setStringValue(chosen->title());
        // Any memo still waiting for the previous task is written before the new text replaces it.
        showMemoText(chosen->memoText);
        noteTextView->setReadOnly(false);
        selectedTaskItem = chosen;
        doneBtn->iconView()->setImage(appkit::image(
            chosen->isDone ? QStringLiteral("done_active") : QStringLiteral("done_inactive")));

        // An empty stored URL skips the conversion. A non-empty one can still give no folder when
        // dropboxRelativeFolder returns nothing.
        const std::optional<QUrl> folder = chosen->workspaceUrl.isEmpty()
                                               ? std::nullopt
                                               : dropboxRelativeFolder(chosen->workspaceUrl);
        if (!folder) {
            // No folder, or a stored string that is no URL: the browser shows none.
            clearWorkingFolderPanel();
        } else {
            if (*folder == QUrl(chosen->workspaceUrl))
                logLine(QStringLiteral("Not matched!"));
            logLine(folder->toString());
            setSelectedFolder(folder);
            workspaceBtn->iconView()->setImage(appkit::image(QStringLiteral("workspace_active")));
        }
        // A task with no deadline shows the current time. Without an object the picker keeps its
        // old date.
        if (chosen->object)
            datePicker->setDateValue(
                chosen->object->deadLine.value_or(QDateTime::currentDateTime()));
        if (noteView)
            setLayerOpacity(noteView, 1.0);
        noteTextView->show();
        return;
    }
    case TableTag::fileTable:
        // The file rows follow filesList() by index, so row 2 is filesList().at(2).
        if (row < 0 || row >= filesList().size()) {
            setSelectedItem(std::nullopt);
        } else {
            logLine(QStringLiteral("selected new one"));
            setSelectedItem(filesList().at(row));
        }
        return;
    case TableTag::searchResultTable: {
        logLine(QString::number(row));
        if (row < 0 || static_cast<std::size_t>(row) >= searchTaskItems.size()) {
            logLine(QStringLiteral("skip search selection"));
            return;
        }
        // The flag is set before the client is chosen, so the client case clicks ALL instead of
        // ONGOING.
        isSearchResultAction = true;
        TaskCellView* cell = searchTaskItems[static_cast<std::size_t>(row)];
        if (!cell)
            return;
        for (TaskCellView* other : searchTaskItems) {
            if (other)
                other->setSelectedStyle(false);
        }
        cell->setSelectedStyle(true);

        // The parent is the first entry of parentClient. A task with no object or no parent stops
        // at the next check without changing the client table.
        std::optional<QString> parentId;
        if (cell->object) {
            if (const auto parent = cell->object->parentClient.first(); parent && *parent)
                parentId = (*parent)->id;
        }
        if (!realmClients || !parentId)
            return;
        // counter counts positions in realmClients, so the row selected is the client's index
        // there: a match on the third client selects row 2.
        int counter = 0;
        for (const ClientItem& client : *realmClients) {
            if (client.id == *parentId) {
                // Choosing the client that is chosen already changes nothing in the table; the
                // hit still shows that client's tasks under "ALL" before its task is chosen.
                if (clientListTableView->selectedRow() == counter)
                    clientListTableView->deselectAll();
                clientListTableView->selectRow(counter);
                logLine(QString::number(counter));
                const QString taskId = cell->id;
                // The task is looked up by id only after the delay, in the list the client
                // selection loaded; its row is not known here.
                appkit::afterDelay(kSearchedTaskDelayMs, this,
                                   [this, taskId] { selectSearchedTask(taskId, 0); });
                break;
            }
            ++counter;
        }
        return;
    }
    }
}

// row is the position to start counting from, and it grows once per task passed. Starting at 0
// with the match third in realmTasks selects row 2. When the id is missing, nothing is selected.
void MainTaskManagementVC::selectSearchedTask(const QString& taskId, int row) {
    if (!realmTasks)
        return;
    for (const TaskItem& task : *realmTasks) {
        if (task.id == taskId) {
            taskListTableView->selectRow(row);
            return;
        }
        ++row;
    }
}

// Without a chosen client nothing changes. The tag is compared with the SortType values: allTasks
// picks ALL, ongoingTasks picks ONGOING, and any other tag shows DONE. The tag is still passed to
// loadTasks as it stands.
void MainTaskManagementVC::sortTabBtnIsClickedWithSender(CusTabButton* sender) {
    logLine(QStringLiteral("sort clicked"));
    if (!selectedClientItem)
        return;
    const QString clientId = selectedClientItem->id;
    // The chosen task is dropped and the detail emptied, because the reloaded list may no longer
    // hold that task.
    selectedTaskItem.reset();
    const qint64 tag = sender->tag();
    CusTabButton* chosen = tabDoneBtn;
    if (tag == static_cast<qint64>(SortType::allTasks)) {
        logLine(QStringLiteral("all"));
        chosen = tabAllBtn;
    } else if (tag == static_cast<qint64>(SortType::ongoingTasks)) {
        logLine(QStringLiteral("ongoing"));
        chosen = tabOngoingBtn;
    } else {
        logLine(QStringLiteral("done"));
    }
    showTabAsChosen(chosen);
    loadTasks(clientId, static_cast<SortType>(tag));
    clearTaskDetail();
    clearWorkingFolderPanel();
    dimNoteView();
}
