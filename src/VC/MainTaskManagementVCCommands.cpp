// The client and task commands: the tables' context menus and the task table's keys, the
// confirmation sheets of deletions, and renaming a row in place.
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "VC/AlertSheet.h"
#include "VC/DatePicker.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/ResultRows.h"
#include "Views/ClientCellView.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/Alert.h>
#include <appkit/Localization.h>
#include <appkit/TableView.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace {

// Asks whether `name` is to be deleted, as a sheet on the window of `view`; without a window
// nothing is asked and nothing happens.
void confirmDeletion(QWidget* view, const QString& name, std::function<void(int)> completion) {
    // The sheet's first button is Delete and its second Cancel; the completion gets the response
    // code, which the handlers below compare with AlertFirstButtonReturn and
    // AlertSecondButtonReturn.
    beginSheet(view,
               makeAlert(appkit::localized("DeleteTitle"),
                         appkit::localized("DeleteInfo").arg(name),
                         {appkit::localized("Delete"), appkit::localized("Cancel")}),
               std::move(completion));
}

} // namespace

// Called last in viewDidLoad, once the tables, memo view and date picker are set up. It wires the
// row menus of the client and task tables, the memo's edits, the date picker's mouse exit and the
// quit signal.
void MainTaskManagementVC::setupControlActions() {
    // The menu is a child of the controller, so Qt deletes it along with the controller.
    clientRowMenu = new QMenu(this);
    connect(clientRowMenu->addAction(appkit::localized("Delete")), &QAction::triggered, this,
            [this] { deleteClientClicked(); });
    connect(clientRowMenu->addAction(appkit::localized("Rename")), &QAction::triggered, this,
            [this] { editClientClicked(); });
    clientListTableView->setRowMenu(clientRowMenu);

    taskRowMenu = new QMenu(this);
    connect(taskRowMenu->addAction(appkit::localized("Delete")), &QAction::triggered, this,
            [this] { deleteTaskClicked(); });
    connect(taskRowMenu->addAction(appkit::localized("Rename")), &QAction::triggered, this,
            [this] { editTaskClicked(); });
    connect(taskRowMenu->addAction(appkit::localized("Duplicate")), &QAction::triggered, this,
            [this] { duplicateTaskClicked(taskListTableView->clickedRow()); });
    taskListTableView->setRowMenu(taskRowMenu);

    // Each edit of the memo, typed or pasted, reaches textDidChange with the memo view as sender.
    connect(noteTextView, &QTextEdit::textChanged, this, [this] { textDidChange(noteTextView); });
    // Moving the mouse out of the date picker counts as choosing its date for a new task.
    connect(datePicker, &DatePicker::mouseExited, this, [this] { dateSelectedForNewTask(); });
    // The last keystrokes of a memo are not lost when the program quits within the pause.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { flushPendingMemo(); });
}

// Logs the label and the clicked row, then asks for confirmation. confirmDeleteClient ignores a
// row outside the client list, including -1.
void MainTaskManagementVC::deleteClientClicked(QObject*) {
    performWithClickedRow(QStringLiteral("delete client"), clientListTableView,
                          [this](int row) { confirmDeleteClient(row); });
}

// The clicked row is stored in clientEditingRow before editing starts, even when it is -1 because
// there is no table.
void MainTaskManagementVC::editClientClicked(QObject*) {
    logLine(QStringLiteral("edit client"));
    const int row = clientListTableView ? clientListTableView->clickedRow() : -1;
    clientEditingRow = row;
    beginEditingClient(row);
}

// With no task table the operation gets -1, which confirmDeleteTask rejects by its range check.
void MainTaskManagementVC::deleteTaskClicked(QObject*) {
    performWithClickedTaskRow(QStringLiteral("click delete item"),
                              [this](int row) { confirmDeleteTask(row); });
}

void MainTaskManagementVC::editTaskClicked(QObject*) {
    performWithClickedTaskRow(QStringLiteral("click edit task"),
                              [this](int row) { beginEditingTask(row); });
}

// Logs the label, then the row number, then runs the operation. The row is -1 when the table is
// null, and range checks are left to the operation.
void MainTaskManagementVC::performWithClickedRow(const QString& label, appkit::TableView* table,
                                                 const std::function<void(int)>& rowOperation) {
    logLine(label);
    const int row = table ? table->clickedRow() : -1;
    logLine(QString::number(row));
    rowOperation(row);
}

// Like performWithClickedRow but fixed to the task table, and the row number is not logged.
void MainTaskManagementVC::performWithClickedTaskRow(const QString& label,
                                                     const std::function<void(int)>& rowOperation) {
    logLine(label);
    rowOperation(taskListTableView ? taskListTableView->clickedRow() : -1);
}

// Rows outside realmClients are ignored. The client's id is copied before the sheet opens, so the
// answer deletes by id and does not depend on which row that client holds when the user replies.
void MainTaskManagementVC::confirmDeleteClient(int row) {
    if (!holdsRow(realmClients, row))
        return;
    const ClientItem client = realmClients->at(static_cast<std::size_t>(row));
    const QString clientId = client.id;
    confirmDeletion(this, client.name,
                    [self = QPointer<MainTaskManagementVC>(this), clientId](int response) {
                        if (self)
                            self->handleDeleteClientResponse(response, clientId);
                    });
}

// Cancel only logs. Any response other than the two buttons returns silently.
void MainTaskManagementVC::handleDeleteClientResponse(int response, const QString& clientId) {
    if (response == appkit::AlertSecondButtonReturn) {
        logLine(QStringLiteral("cancel"));
        return;
    }
    if (response != appkit::AlertFirstButtonReturn)
        return;
    logLine(QStringLiteral("delete"));
    // clientEditingId is optional, so the log shows an empty id when no client is chosen.
    deleteClientWithId(clientId);
    logLine(QStringLiteral("id:%1 - selected id:%2")
                .arg(clientId, clientEditingId.value_or(QString())));
    // The chosen client is gone (here or on another machine): its panels empty.
    if (clientEditingId != clientId)
        return;
    // Clears the header name and the shown task, switches to the All tab and forgets the selected
    // client, in that order.
    clientNameLabel->setStringValue(QString());
    clearShownTask();
    showTabAsChosen(tabAllBtn);
    selectedClientItem.reset();
}

// Deletes without asking. Rows outside realmClients are ignored.
void MainTaskManagementVC::deleteClientAtRow(int row) {
    if (!holdsRow(realmClients, row))
        return;
    deleteClientWithId(realmClients->at(static_cast<std::size_t>(row)).id);
}

// The name is logged only if the client is found, but deletion is attempted either way.
void MainTaskManagementVC::deleteClientWithId(const QString& clientId) {
    if (const std::optional<ClientItem> client = fetchClient(clientId).optional())
        logLine(client->name);
    // A memo typed within its pause is written first, whichever task it belongs to.
    flushPendingMemo();
    // The outcome of deleteClient is only logged; this method returns nothing, so callers cannot
    // tell whether the client was deleted.
    logLine(deleteClient(clientId) ? QStringLiteral("success to delete")
                                   : QStringLiteral("falied to delete"));
}

// Bounds are checked against taskItems, the row data, not realmTasks. A row whose data has an
// empty id gets no sheet.
void MainTaskManagementVC::confirmDeleteTask(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= taskItems.size())
        return;
    const TaskRowData& item = taskItems[static_cast<std::size_t>(row)];
    if (item.id.isEmpty())
        return;
    const QString taskId = item.id;
    confirmDeletion(this, item.title,
                    [self = QPointer<MainTaskManagementVC>(this), taskId](int response) {
                        if (self)
                            self->handleDeleteAlertResponse(response, taskId);
                    });
}

// Cancel only logs. Responses other than the two buttons are ignored.
void MainTaskManagementVC::handleDeleteAlertResponse(int response, const QString& taskId) {
    if (response == appkit::AlertSecondButtonReturn) {
        logLine(QStringLiteral("cancel"));
    } else if (response == appkit::AlertFirstButtonReturn) {
        logLine(QStringLiteral("delete"));
        deleteTaskWithId(taskId);
    }
}

// Deletes without asking, by the id in taskItems. Rows outside taskItems are ignored.
void MainTaskManagementVC::deleteTaskAtRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= taskItems.size())
        return;
    deleteTaskWithId(taskItems[static_cast<std::size_t>(row)].id);
}

// Steps: fetch the task or log and stop, note its owner, drop a pending memo for it, delete, then
// update the detail panel and the owner's counter.
void MainTaskManagementVC::deleteTaskWithId(const QString& taskId) {
    const std::optional<TaskItem> task = fetchTask(taskId).optional();
    if (!task) {
        logLine(QStringLiteral("falied to delete"));
        return;
    }
    logLine(task->title);
    // The owner is read before deleting, while the task can still be reached. It is the first
    // parent client, or none.
    const std::optional<ClientItem> owner = task->parentClient.first().value_or(std::nullopt);
    // A memo waiting for this task is dropped and its timer stopped, so it is not written
    // afterwards. This happens before deleteTask, so the pending memo is discarded even if the
    // deletion then fails.
    if (memoTaskId == taskId) {
        memoTaskId.clear();
        if (memoTypingTimer)
            memoTypingTimer->stop();
    }
    if (!deleteTask(taskId)) {
        logLine(QStringLiteral("falied to delete"));
        return;
    }
    logLine(QStringLiteral("success to delete"));
    // If the deleted task was the one shown, the detail panel is cleared; otherwise the memo is
    // only dimmed.
    if (selectedTaskItem && selectedTaskItem->id == taskId)
        clearShownTask();
    else
        dimNoteView();
    // The counter refreshed is the owner's, by its id, and only while some client is selected.
    if (selectedClientItem && owner)
        refreshClientCounter(owner->id);
}

// Nothing happens for a negative row or a missing table. qobject_cast yields null when the view at
// the row is absent or is not a ClientCellView, and then no editing starts.
void MainTaskManagementVC::beginEditingClient(int row) {
    logLine(QStringLiteral("edir-row:%1").arg(row));
    if (row < 0 || !clientListTableView)
        return;
    if (auto* cell =
            qobject_cast<ClientCellView*>(clientListTableView->viewAtColumn(0, row, false)))
        cell->label()->beginEditing();
}

// The task label is made editable before editing begins; the client path in beginEditingClient
// calls beginEditing alone.
void MainTaskManagementVC::beginEditingTask(int row) {
    logLine(QStringLiteral("edit row is %1").arg(row));
    if (row < 0 || !taskListTableView)
        return;
    logLine(QStringLiteral("how about this?"));
    if (auto* cell = qobject_cast<TaskCellView*>(taskListTableView->viewAtColumn(0, row, false))) {
        cell->label()->setEditable(true);
        cell->label()->beginEditing();
    }
}
