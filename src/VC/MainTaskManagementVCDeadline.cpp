// The deadline of the selected task, set from the picker panel.
#include "Realm/ConsoleLog.h"
#include "Realm/DayArithmetic.h"
#include "Realm/RealmModels.h"
#include "VC/DatePicker.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/ClientCellView.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"

#include <appkit/Sounds.h>

// Writes the picker's date as the selected task's deadline first; the cell text, the closed picker
// panel, the sound and the colors follow only when that write succeeds. With no task selected, or
// a failed write, only a log line is left.
void MainTaskManagementVC::setDeadlineFromPicker() {
    const QDateTime picked = datePicker->dateValue();
    logLine(picked.toString(Qt::ISODate));
    if (!selectedTaskItem) {
        logLine(QStringLiteral("skip it for date"));
        return;
    }
    if (!updateTaskDeadLine(selectedTaskItem->id, picked)) {
        logLine(QStringLiteral("failed to udpate deadline"));
        return;
    }
    logLine(QStringLiteral("success to update deadline"));
    selectedTaskItem->setDeadLineText(picked);
    cancelDatepickerIsClicked();
    datePickerBaseView->hide();
    appkit::Sounds::shared().play(QStringLiteral("Tink"));

    // The stored task, as the row (rebuilt by the task list's notification) shows it.
    const std::optional<TaskItem> task = fetchTask(selectedTaskItem->id).optional();
    // If the task cannot be read back, the cell keeps the text set above, but no counter or color
    // is refreshed.
    if (!task)
        return;
    selectedTaskItem->object = task;
    const std::optional<ClientItem> owner = task->parentClient.first().value_or(std::nullopt);
    if (!owner)
        return;
    // False skips counting undone tasks, since a new deadline does not change that count; only the
    // nearest-deadline color of the owner's cell is redone.
    if (selectedClientItem)
        refreshClientCounter(owner->id, false);
    if (task->deadLine) {
        const int days = remainingDays(*task->deadLine);
        logLine(QStringLiteral("remaining-day-task: %1").arg(days));
        // The color comes from the days left to the deadline as stored, not from the picker's
        // value.
        selectedTaskItem->setDeadLineColor(days);
    }
}
