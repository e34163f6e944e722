#pragma once

#include "Realm/TaskItem.h"

#include <store/ObjectSchema.h>

#include <QString>

// A client with its ordered tasks. Stored as class "ClientItem"; the member names are the stored
// field names.
class ClientItem : public store::Object {
public:
    QString id; // primary key: a new UUID at creation, never changed
    QString name;
    qint64 index = 0; // display order
    store::List<TaskItem> tasks;

    static const store::ObjectSchema& schema();
};
