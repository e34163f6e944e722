// Typing in the window: the end of an edit in any field (renames, a new task, search), the
// editing keys, and the memo, written once the typing pauses.
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "VC/AlertSheet.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/ClientCellView.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTextField.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <appkit/MainQueue.h>
#include <appkit/TableView.h>

#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

namespace {

// The pause in typing after which the memo is written.
constexpr int kMemoPauseMs = 500;
// The delay between adding a task and choosing the last row.
constexpr int kSelectLastTaskDelayMs = 100;

} // namespace

// A field that ends editing passes through two stages: first a check for a task row title, then a
// dispatch on the field's identifier. A field that matches both runs both.
void MainTaskManagementVC::controlTextDidEndEditing(TextField* field) {
    if (!field) {
        logLine(QStringLiteral("finished"));
        return;
    }
    const QString text = field->stringValue();
    logLine(text);
    logLine(field->identifier());

    // A task row's title, renamed in place.
    QWidget* card = field->parentWidget();
    // A task row's title field sits two levels below its TaskCellView, so the grandparent is
    // tested.
    if (auto* cell = qobject_cast<TaskCellView*>(card ? card->parentWidget() : nullptr)) {
        const QString taskId = cell->id;
        // Whether the renamed task is the chosen one is settled before any title changes, so the
        // detail title field follows the row.
        const bool isSelected = selectedTaskItem && selectedTaskItem->id == taskId;
        // An empty title or id stores nothing, and the row label is set back to the stored title.
        if (!taskId.isEmpty() && !text.isEmpty()) {
            logLine(TaskCellView::cellType);
            // The row and detail show the new title before the write. A failed write sets only the
            // detail back, from the record read again.
            cell->setTaskTitle(text);
            if (isSelected) {
                taskTitleTextField->setStringValue(text);
                selectedTaskItem->setTaskTitle(text);
            }
            const bool stored = bool(updateTaskTitle(taskId, text));
            logLine(stored ? QStringLiteral("success to update task data on DB")
                           : QStringLiteral("failed to update task data on DB"));
            reloadTaskTable();
            // Not stored: the title shown is the stored one again.
            if (!stored) {
                if (const std::optional<TaskItem> task = fetchTask(taskId).optional();
                    task && isSelected) {
                    taskTitleTextField->setStringValue(task->title);
                    selectedTaskItem->setTaskTitle(task->title);
                }
            }
        } else {
            logLine(QStringLiteral("it is empty value"));
            if (const std::optional<TaskItem> task = fetchTask(taskId).optional())
                cell->label()->setStringValue(task->title);
        }
    }

    const QString identifier = field->identifier();
    if (identifier.isEmpty()) {
        logLine(QStringLiteral("finished"));
        return;
    }
    logLine(QStringLiteral("change something"));

    if (identifier == QLatin1String("client")) {
        logLine(QStringLiteral("it is update client name"));
        logLine(text);
        // A client row's name field is a direct child of its ClientCellView.
        if (auto* cell = qobject_cast<ClientCellView*>(field->parentWidget())) {
            logLine(cell->id);
            const auto showStoredName = [cell] {
                if (const std::optional<ClientItem> client = fetchClient(cell->id).optional())
                    cell->label()->setStringValue(client->name);
            };
            // An empty name, or a failed write, puts the stored name back on the row. In each
            // branch the editing row is cleared afterwards.
            if (cell->id.isEmpty() || text.isEmpty()) {
                logLine(QStringLiteral("it is empty value"));
                showStoredName();
            } else if (updateClientName(cell->id, text)) {
                logLine(QStringLiteral("success to update"));
                logLine(QStringLiteral("clicked:%1 selected:%2")
                            .arg(clientListTableView->clickedRow())
                            .arg(clientListTableView->selectedRow()));
                // The header names the chosen client, whichever row was renamed.
                if (clientEditingId == cell->id)
                    clientNameLabel->setStringValue(text);
            } else {
                showStoredName();
            }
            clientEditingRow.reset();
        }
    } else if (identifier == QLatin1String("new_client")) {
        logLine(QStringLiteral("new client added"));
    } else if (identifier == QLatin1String("new_task")) {
        logLine(QStringLiteral("it is new task name"));
        if (!selectedClientItem) {
            logLine(QStringLiteral("there is no client selection"));
            return;
        }
        // An empty name creates nothing, and the field keeps its empty text.
        if (!text.isEmpty()) {
            // Created and appended in one write: a client deleted elsewhere meanwhile leaves no
            // task that belongs to no client.
            const DataResult<TaskItem> task =
                createTaskInClient(selectedClientItem->id, taskTextField->stringValue());
            if (task) {
                logLine(QStringLiteral("new rm item is created"));
                // The new cell becomes selectedTaskItem straight away. Its row data joins
                // taskItems with the cell's height, and the client's counter is refreshed for the
                // added task.
                auto cell = std::make_shared<TaskCellView>();
                cell->setupBaseView();
                cell->setupDoneIcon();
                cell->setupTitleLabel(text);
                cell->setupDateLabel(QString());
                cell->setTitleDelegate(this);
                cell->id = task->id;
                cell->object = *task;
                taskItems.push_back(TaskRowData{task->id, text, cell->cellHeight()});
                logLine(QStringLiteral("success to append Task to client"));
                refreshClientCounter(selectedClientItem->id);
                taskTextField->setStringValue(QString());
                selectedTaskItem = cell;
                // The last row is chosen only after the delay; selectLastTask reloads the table
                // before selecting.
                appkit::afterDelay(kSelectLastTaskDelayMs, this, [this] { selectLastTask(); });
            } else {
                // Nothing was stored: the typed title stays for another try, and the user learns
                // why.
                logLine(task.notThere() ? QStringLiteral("failed to append Task to client")
                                        : QStringLiteral("failed to create rm item"));
                beginSheet(this,
                           makeAlert(appkit::localized("CreateTaskFailed"),
                                     appkit::localized(task.notThere() ? "CreateTaskClientGoneInfo"
                                                                       : "CreateTaskFailedInfo")));
            }
        }
    } else if (identifier == QLatin1String("task_title")) {
        logLine(QStringLiteral("it is update task name"));
        // The detail's title goes to the chosen cell and the table before the write. Empty text,
        // or a failed write, brings back the stored title.
        if (selectedTaskItem) {
            const QString taskId = selectedTaskItem->id;
            const QString title = taskTitleTextField->stringValue();
            // taskId is captured by reference, which holds because the lambda runs only within
            // this branch.
            const auto showStoredTitle = [this, &taskId] {
                if (const std::optional<TaskItem> task = fetchTask(taskId).optional()) {
                    taskTitleTextField->setStringValue(task->title);
                    selectedTaskItem->setTaskTitle(task->title);
                }
            };
            if (taskId.isEmpty() || title.isEmpty()) {
                showStoredTitle();
            } else {
                selectedTaskItem->setTaskTitle(title);
                reloadTaskTable();
                if (updateTaskTitle(taskId, title)) {
                    logLine(QStringLiteral("success to update task data on DB"));
                } else {
                    logLine(QStringLiteral("failed to update task data on DB"));
                    showStoredTitle();
                }
            }
        }
    } else if (identifier == QLatin1String("file_title")) {
        // The edited row's own entry, whichever row is selected.
        fileTitleDidEndEditing(field);
    } else if (identifier == QLatin1String("search")) {
        // The search runs on the field's text; searchTasks ignores an empty keyword.
        logLine(QStringLiteral("it is search field"));
        searchTasks(text);
    }
    logLine(QStringLiteral("finished"));
}

namespace {

// The record id of the row whose name or title `field` is, or empty.
QString recordIdOfRowField(TextField* field) {
    // The nearest row cell above the field decides. Only that cell's own label yields its id, so
    // any other field inside a row gives an empty id.
    for (QWidget* up = field->parentWidget(); up; up = up->parentWidget()) {
        if (auto* task = qobject_cast<TaskCellView*>(up))
            return task->label() == field ? task->id : QString();
        if (auto* client = qobject_cast<ClientCellView*>(up))
            return client->label() == field ? client->id : QString();
    }
    return QString();
}

// Returns the name label of a task or client row view, or null for any other view.
TextField* rowNameField(QWidget* rowView) {
    if (auto* task = qobject_cast<TaskCellView*>(rowView))
        return task->label();
    if (auto* client = qobject_cast<ClientCellView*>(rowView))
        return client->label();
    return nullptr;
}

} // namespace

// The first field in the viewport that is being edited, has this controller as delegate and is a
// row's label is taken. Its text and selection are saved, and editing is ended with the delegate
// unset, so the end-of-edit handler never runs and nothing is stored. The delegate is then set
// back.
std::optional<MainTaskManagementVC::RowEdit>
MainTaskManagementVC::takeRowEdit(appkit::TableView& table) {
    for (TextField* field : table.viewport()->findChildren<TextField*>()) {
        if (!field->isEditing() || field->delegate() != this)
            continue;
        const QString recordId = recordIdOfRowField(field);
        if (recordId.isEmpty())
            continue;
        const QTextCursor cursor = field->fieldEditor()->textCursor();
        RowEdit edit{recordId, field->fieldEditor()->toPlainText(), cursor.anchor(),
                     cursor.position()};
        // Ended here with nobody told: dropping the row's cell would end it and store the text.
        field->setDelegate(nullptr);
        field->endEditing();
        field->setDelegate(this);
        return edit;
    }
    return std::nullopt;
}

// The row is found again by record id, because the rebuild may have moved it. The tag picks
// whether client or task rows are searched.
void MainTaskManagementVC::resumeRowEdit(appkit::TableView& table, const RowEdit& edit) {
    const int row = static_cast<TableTag>(table.tag()) == TableTag::clientTable
                        ? clientRowOf(edit.recordId)
                        : taskRowOf(edit.recordId);
    if (row < 0)
        return;
    table.scrollRowToVisible(row);
    // The row is scrolled into view and its view asked for with true, so a cell exists to resume
    // editing in.
    TextField* field = rowNameField(table.viewAtColumn(0, row, true));
    if (!field || !field->beginEditing())
        return;
    FieldEditor* editor = field->fieldEditor();
    editor->setPlainText(edit.text);
    QTextCursor cursor = editor->textCursor();
    const int length = static_cast<int>(edit.text.size());
    // The saved anchor and position are clamped to the restored text: for a 5-character text, an
    // anchor of 8 becomes 5.
    cursor.setPosition(std::clamp(edit.anchor, 0, length));
    cursor.setPosition(std::clamp(edit.position, 0, length), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

// An edit in progress survives the rebuild. With no table, or no edit, rebuild just runs.
void MainTaskManagementVC::keepingRowEdit(appkit::TableView* table,
                                          const std::function<void()>& rebuild) {
    const std::optional<RowEdit> edit = table ? takeRowEdit(*table) : std::nullopt;
    rebuild();
    if (edit && table)
        resumeRowEdit(*table, *edit);
}

// Only forward delete and Escape return true. Newline and the two tab commands return false, and a
// command not listed also gives false.
bool MainTaskManagementVC::doCommand(TextField* field, EditCommand command) {
    switch (command) {
    case EditCommand::insertNewline:
        logLine(QStringLiteral("enter:") + (field ? field->identifier() : QString()));
        return false;
    case EditCommand::deleteForward:
        logLine(QStringLiteral("delete"));
        return true;
    case EditCommand::cancelOperation:
        logLine(QStringLiteral("ESC"));
        return true;
    case EditCommand::insertTab:
    case EditCommand::insertBacktab:
        return false;
    }
    return false;
}

void MainTaskManagementVC::textDidChange(QObject* sender) {
    logLine(QStringLiteral("change memo"));
    // Changes from any view other than the note view are only logged.
    if (sender != noteTextView) {
        logLine(QStringLiteral("other"));
        return;
    }
    // The memo belongs to the task it was typed for, whatever is selected when the pause ends.
    if (!memoTaskId.isEmpty() && (!selectedTaskItem || selectedTaskItem->id != memoTaskId))
        flushPendingMemo();
    // The pending memo now belongs to the chosen task, or to none, which saveMemo skips.
    memoTaskId = selectedTaskItem ? selectedTaskItem->id : QString();
    if (!memoTypingTimer) {
        // The timer is made once, and it fires a single time. Each start restarts it, so the memo
        // is written 500 ms after the last change.
        memoTypingTimer = new QTimer(this);
        memoTypingTimer->setSingleShot(true);
        memoTypingTimer->setInterval(kMemoPauseMs);
        connect(memoTypingTimer, &QTimer::timeout, this, [this] { saveMemo(); });
    }
    memoTypingTimer->start();
}

void MainTaskManagementVC::saveMemo() {
    logLine(QStringLiteral("save it to DB"));
    // The id is cleared and the timer stopped first, so a flush followed by a timeout cannot write
    // the same memo twice.
    const QString taskId = memoTaskId;
    memoTaskId.clear();
    if (memoTypingTimer)
        memoTypingTimer->stop();
    if (taskId.isEmpty()) {
        logLine(QStringLiteral("skip it for memo"));
        return;
    }
    const QString memo = noteTextView->toPlainText();
    // On success the chosen cell's memoText is updated only when it is still the task the memo was
    // typed for.
    if (updateTaskMemo(taskId, memo)) {
        logLine(QStringLiteral("success to update memo"));
        if (selectedTaskItem && selectedTaskItem->id == taskId)
            selectedTaskItem->memoText = memo;
    } else {
        logLine(QStringLiteral("failed to update memo"));
    }
}

// Writes only when a memo is waiting, so calling it with nothing pending costs nothing.
void MainTaskManagementVC::flushPendingMemo() {
    if (!memoTaskId.isEmpty())
        saveMemo();
}

void MainTaskManagementVC::showMemoText(const QString& text) {
    flushPendingMemo();
    // The note view's signals are blocked while its text is replaced.
    const QSignalBlocker quiet(noteTextView);
    noteTextView->setPlainText(text);
}

void MainTaskManagementVC::selectLastTask() {
    if (!taskListTableView)
        return;
    // Reloaded first: a reload starts the table with no selection, and the new row must stay
    // selected.
    taskListTableView->reloadData();
    // With an empty or missing list nothing is selected. Four tasks give last = 3.
    if (realmTasks && realmTasks->size() > 0) {
        const int last = static_cast<int>(realmTasks->size()) - 1;
        // A row that is selected already reports no change, yet the chosen task is the new one
        // until the handler has run: it runs all the same, so the detail shows the row's task.
        if (taskListTableView->selectedRow() == last)
            tableViewSelectionDidChange(*taskListTableView);
        else
            taskListTableView->selectRow(last);
    }
}
