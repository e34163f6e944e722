#include "VC/TaskRowData.h"

#include "Views/TaskCellView.h"

namespace {

// The date line under the title: its height and the space above it.
constexpr qreal kDateLineHeight = 13 + 5;

} // namespace

TaskRowData TaskRowData::forTask(const TaskItem& task) {
    return TaskRowData{task.id, task.title, cellHeightForTitle(task.title)};
}

qreal TaskRowData::cellHeightForTitle(const QString& title) {
    return TaskCellView::measureTitleHeight(title) + kDateLineHeight + 2 * TaskCellView::vMargin;
}
