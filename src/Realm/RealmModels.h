#pragma once

#include "Realm/ClientItem.h"
#include "Realm/TaskItem.h"

#include <store/Realm.h>

#include <QDateTime>
#include <QString>

#include <optional>

// The user's synchronised database and the functions through which the program reads and
// changes single records. Each function opens the database itself and runs at most one write
// transaction; without a logged-in sync user, or when no record has the given id, it returns
// its "nothing" result (nullopt, false or 0) and writes nothing.

// "realms://<sync host>/~/ZiZov" and "https://<sync host>"; the host is fixed at build time.
const QString& realmURL();
const QString& authServerURL();

// The current sync user's database, or nullopt without a user or when it cannot be opened.
std::optional<store::Realm> openUserRealm();

std::optional<ClientItem> createClient(const QString& name);
std::optional<ClientItem> fetchClient(const QString& id);
bool updateClientName(const QString& id, const QString& name);
bool updateClientIndex(const QString& id, qint64 index);
// Deletes the client and every task of its list, in one transaction.
bool deleteClient(const QString& id);
bool appendTaskToClient(const QString& clientId, const TaskItem& task);

// The new task belongs to no client until appendTaskToClient.
std::optional<TaskItem> createTask(const QString& title);
std::optional<TaskItem> fetchTask(const QString& id);
bool updateTaskTitle(const QString& id, const QString& title);
bool updateTaskIndex(const QString& id, qint64 index);
bool updateTaskDone(const QString& id, bool done);
bool updateTaskMemo(const QString& id, const QString& memo);
bool updateTaskWorkSpaceUrl(const QString& id, const QString& url);
// nullopt clears the deadline.
bool updateTaskDeadLine(const QString& id, const std::optional<QDateTime>& deadLine);
bool deleteTask(const QString& id);

// Tasks of the client that are not done; 0 without a user or client.
int countUndoneTasks(const QString& clientId);
// remainingDays to the earliest deadline among the client's tasks that are not done.
std::optional<int> daysToNearestDeadline(const QString& clientId);
