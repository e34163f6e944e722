#pragma once

#include "store/Object.h"
#include "store/detail/LinkingObjectsBase.h"
#include "store/detail/ListBase.h"

#include <memory>

namespace store {
class ObjectSchema;
}

namespace store::detail {

class RealmCore;

// The store's way into the private handles of records, lists and backlinks.
struct ObjectAccess {
    // Binds the record (with its lists and backlinks) to its row.
    static void manage(Object& record, const std::shared_ptr<RealmCore>& core,
                       const ObjectSchema& schema, qint64 rowid);
    static RealmCore* core(const Object& record) { return record.core_.get(); }
    static qint64 rowid(const Object& record) { return record.rowid_; }
    static const ObjectSchema* schema(const Object& record) { return record.schema_; }

    struct ListHandle {
        RealmCore* core = nullptr;
        const ObjectSchema* ownerSchema = nullptr;
        const Property* property = nullptr;
        qint64 ownerRowid = 0;
    };
    static ListHandle handle(const ListBase& list);
    static std::size_t unmanagedCount(const ListBase& list) { return list.unmanagedCount(); }
    static Object& unmanagedAt(ListBase& list, std::size_t i) { return list.unmanagedAt(i); }
};

} // namespace store::detail
