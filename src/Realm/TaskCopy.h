#pragma once

#include "Realm/TaskItem.h"

#include <QString>

#include <optional>

enum class TaskCopyFailure {
    noUser,        // no sync user is logged in
    noSource,      // no task has the source id
    noDestination, // no client has the destination id
    failed         // the write did not commit
};

struct TaskCopyResult {
    std::optional<TaskItem> copy; // set exactly when failure is not
    std::optional<TaskCopyFailure> failure;
};

// Copies the task into the client's list: a new id, the source's title, memo and working
// folder (the same folder, nothing on disk is copied), not done, no deadline, and the next
// order index, so it is the client's last task. Creating it and appending it are one write
// transaction: no copy is left that belongs to no client.
[[nodiscard]] TaskCopyResult duplicateTask(const QString& sourceTaskId,
                                           const QString& destinationClientId);
