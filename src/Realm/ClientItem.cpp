/*
 * Builds the stored schema once, on the first call, keyed by id, with each stored field bound to
 * its member.
 */
#include "Realm/ClientItem.h"

const store::ObjectSchema& ClientItem::schema() {
    static const store::ObjectSchema schema(
        "ClientItem", "id",
        {store::prop("id", &ClientItem::id), store::prop("name", &ClientItem::name),
         store::prop("index", &ClientItem::index), store::prop("tasks", &ClientItem::tasks)});
    return schema;
}
