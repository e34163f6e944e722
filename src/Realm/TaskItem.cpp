/*
 * Describes TaskItem to the store as class "TaskItem" with primary key "id". parentClient is
 * computed from ClientItem's "tasks" list, not stored. The schema is built once, on the first
 * call.
 */
#include "Realm/TaskItem.h"

#include "Realm/ClientItem.h"

const store::ObjectSchema& TaskItem::schema() {
    static const store::ObjectSchema schema(
        "TaskItem", "id",
        {store::prop("id", &TaskItem::id), store::prop("title", &TaskItem::title),
         store::prop("index", &TaskItem::index), store::prop("done", &TaskItem::done),
         store::prop("memo", &TaskItem::memo), store::prop("deadLine", &TaskItem::deadLine),
         store::prop("workSpaceUrl", &TaskItem::workSpaceUrl),
         store::linkingObjects("parentClient", &TaskItem::parentClient, "tasks")});
    return schema;
}
