#pragma once

#include <store/ObjectSchema.h>

#include <QDateTime>
#include <QString>

#include <optional>

class ClientItem;

// One task of a client. Stored as class "TaskItem"; the member names are the stored field names.
class TaskItem : public store::Object {
public:
    QString id; // primary key: a new UUID at creation, never changed
    QString title;
    qint64 index = 0; // display order
    bool done = false;
    QString memo;
    std::optional<QDateTime> deadLine;
    QString workSpaceUrl; // percent-encoded "file:///.../" URL of the working folder; empty = none
    // The clients whose `tasks` list holds this task (computed, not stored).
    store::LinkingObjects<ClientItem> parentClient;

    static const store::ObjectSchema& schema();
};
