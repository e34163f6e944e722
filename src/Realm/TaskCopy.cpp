/*
 * Copies a task into a client's list in the user's database. It opens the database and looks up
 * the source task and the destination client by id. Each lookup tells a failed query (failed)
 * apart from a missing record (noSource, noDestination). It then builds the copy and, in one
 * write, adds it and appends it to the client.
 */
#include "Realm/TaskCopy.h"

#include "Realm/ClientItem.h"
#include "Realm/RealmModels.h"
#include "Realm/SystemLog.h"

#include <QUuid>

TaskCopyResult duplicateTask(const QString& sourceTaskId, const QString& destinationClientId) {
    std::optional<store::Realm> realm = openUserRealm();
    if (!realm)
        return {std::nullopt, TaskCopyFailure::noUser};
    const store::Result<std::optional<TaskItem>> source =
        realm->objects<TaskItem>().filter(QStringLiteral("id = %@"), sourceTaskId).first();
    if (!source)
        return {std::nullopt, TaskCopyFailure::failed};
    if (!source->has_value())
        return {std::nullopt, TaskCopyFailure::noSource};
    store::Result<std::optional<ClientItem>> client =
        realm->objects<ClientItem>().filter(QStringLiteral("id = %@"), destinationClientId).first();
    if (!client)
        return {std::nullopt, TaskCopyFailure::failed};
    if (!client->has_value())
        return {std::nullopt, TaskCopyFailure::noDestination};

    // Done and deadline keep their defaults: false and none.
    TaskItem copy;
    copy.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    copy.title = (*source)->title;
    copy.memo = (*source)->memo;
    copy.workSpaceUrl = (*source)->workSpaceUrl;
    const store::Result<std::optional<TaskItem>> last =
        realm->objects<TaskItem>().sorted(QStringLiteral("index"), false).first();
    if (!last)
        return {std::nullopt, TaskCopyFailure::failed};
    // The copy's index is the largest task index in the whole database plus 1, or 1 when there are
    // no tasks. For example, a largest index of 7 gives the copy 8.
    copy.index = last->has_value() ? (*last)->index + 1 : 1;
    bool done = false;
    const bool committed = realm->write([&] {
        const bool added = realm->add(copy, store::UpdatePolicy::error);
        // A failed step rolls the whole write back: no copy that belongs to no client.
        done = added && (*client)->tasks.append(copy);
        if (done)
            writeSystemLog(QStringLiteral("new task item ") + copy.id +
                           QStringLiteral(" is created"));
    });
    // A refused add or append makes done false even when the write commits.
    if (!committed || !done)
        return {std::nullopt, TaskCopyFailure::failed};
    return {copy, std::nullopt};
}
