#pragma once

#include "Realm/ClientItem.h"
#include "Realm/DataResult.h"
#include "Realm/TaskItem.h"

#include <client/RestoreNotices.h>
#include <store/Realm.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

// The user's synchronised database and the functions through which the program reads and
// changes single records. Each function opens the database itself and runs at most one write
// transaction. A record or change that can fail comes as a DataResult: DataError::notThere when
// no record has the given id, DataError::failed without a logged-in sync user or when the
// database cannot be opened or written; either way nothing is written.

// "realms://<sync host>/~/ZiZov" and "https://<sync host>"; the host is fixed at build time.
[[nodiscard]] const QString& realmURL();
[[nodiscard]] const QString& authServerURL();

// The current sync user's database, or nullopt without a user or when it cannot be opened.
[[nodiscard]] std::optional<store::Realm> openUserRealm();
// Whether the user's database was made anew in place of a damaged one and the server's data has
// not come back into it yet: an empty list then means "not restored yet", not "nothing there".
[[nodiscard]] bool isUserRealmRestoring();
// `handler` hears as a restore of the user's database begins and ends, while the answer lives;
// at the end, `notRecovered` says why each change recovered from the damaged copy that could not
// be applied was left out.
using RestoreHandler = std::function<void(bool restoring, const QStringList& notRecovered)>;
[[nodiscard]] syncclient::RestoreObservation observeUserRealmRestore(RestoreHandler handler);

DataResult<ClientItem> createClient(const QString& name);
DataResult<ClientItem> fetchClient(const QString& id);
DataChange updateClientName(const QString& id, const QString& name);
DataChange updateClientIndex(const QString& id, qint64 index);
// Deletes the client and every task of its list, in one transaction.
DataChange deleteClient(const QString& id);
DataChange appendTaskToClient(const QString& clientId, const TaskItem& task);

// The new task belongs to no client until appendTaskToClient.
DataResult<TaskItem> createTask(const QString& title);
// Creates the task at the end of the client's list in one write transaction, so no task is left
// that belongs to no client: DataError::notThere when no client has the id.
DataResult<TaskItem> createTaskInClient(const QString& clientId, const QString& title);
DataResult<TaskItem> fetchTask(const QString& id);
DataChange updateTaskTitle(const QString& id, const QString& title);
DataChange updateTaskIndex(const QString& id, qint64 index);
DataChange updateTaskDone(const QString& id, bool done);
DataChange updateTaskMemo(const QString& id, const QString& memo);
DataChange updateTaskWorkSpaceUrl(const QString& id, const QString& url);
// nullopt clears the deadline; an invalid date, or one outside the years 1 to 9999 (UTC), is
// refused (DataError::invalidValue).
DataChange updateTaskDeadLine(const QString& id, const std::optional<QDateTime>& deadLine);
DataChange deleteTask(const QString& id);

// Tasks of the client that are not done; 0 without a user or client.
[[nodiscard]] int countUndoneTasks(const QString& clientId);
// remainingDays to the earliest deadline among the client's tasks that are not done; nullopt
// when there is none, or without a user or client.
[[nodiscard]] std::optional<int> daysToNearestDeadline(const QString& clientId);
