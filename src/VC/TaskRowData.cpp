/*
 * Builds a task's row data, taking the height from the task cell view's own measure of the title
 * so that the list and the cell agree.
 */
#include "VC/TaskRowData.h"

#include "Views/TaskCellView.h"

TaskRowData TaskRowData::forTask(const TaskItem& task) {
    return TaskRowData{task.id, task.title, cellHeightForTitle(task.title)};
}

qreal TaskRowData::cellHeightForTitle(const QString& title) {
    return TaskCellView::cellHeightForTitle(title);
}
