#pragma once

#include "Realm/TaskItem.h"

#include <QString>

// What the task list keeps for each task it displays: the row's height, and the task's id and
// title. Kept for every task of the list, so it is plain data; the table builds a row's view only
// when the row is shown.
struct TaskRowData {
    QString id;
    QString title;
    // The height of the task's row: its title wrapped in the row's width, with the date line
    // and the margins of a task row.
    qreal cellHeight = 0;

    static TaskRowData forTask(const TaskItem& task);
    static qreal cellHeightForTitle(const QString& title);
};
