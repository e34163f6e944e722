/*
 * Binds records to stored rows, wiring their list and backlink properties to the same row, and
 * reports when a bound row has gone.
 */
#include "ObjectAccess.h"
#include "RealmCore.h"

#include "store/ObjectSchema.h"

namespace store {

bool Object::isInvalidated() const {
    // A record that is not bound, without a core or a schema, is never reported as invalidated.
    if (!core_ || !schema_)
        return false;
    const detail::ClassInfo* cls = core_->classInfo(schema_->className());
    // A class missing from the core, or a null primary key for the row, means the row was deleted.
    return !cls || core_->writer().primaryKey(*cls, rowid_).isNull();
}

namespace detail {

void ObjectAccess::manage(Object& record, const std::shared_ptr<RealmCore>& core,
                          const ObjectSchema& schema, qint64 rowid) {
    record.core_ = core;
    record.schema_ = &schema;
    record.rowid_ = rowid;
    for (const Property& p : schema.properties()) {
        if (p.type == PropertyType::List) {
            ListBase& list = p.list(record);
            // List contents held before binding are dropped; from here on the list reads its
            // owner's row.
            list.clearUnmanaged();
            list.core_ = core;
            list.ownerSchema_ = &schema;
            list.property_ = &p;
            list.ownerRowid_ = rowid;
            // Dropping the cached results makes the next read build them for the new row.
            list.items_.reset();
        } else if (p.type == PropertyType::LinkingObjects) {
            LinkingObjectsBase& links = p.linkingObjects(record);
            links.core_ = core;
            links.property_ = &p;
            links.targetRowid_ = rowid;
        }
    }
}

ObjectAccess::ListHandle ObjectAccess::handle(const ListBase& list) {
    return {list.core_.get(), list.ownerSchema_, list.property_, list.ownerRowid_};
}

} // namespace detail
} // namespace store
