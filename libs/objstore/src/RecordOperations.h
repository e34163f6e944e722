#pragma once

#include "store/Realm.h"

namespace store::detail {

class RealmCore;

// Adding and deleting typed records inside a write transaction of `core`; on failure they
// return false with the reason in core.lastError().
bool addRecord(RealmCore& core, const ObjectSchema& schema, Object& record, UpdatePolicy policy);
bool removeRecord(RealmCore& core, const ObjectSchema& schema, const Object& record);
// The row of a record of `schema` in core's file: its own when it is managed there, else the
// row with its primary key; added first when `addMissing` and there is none.
std::optional<qint64> rowOf(RealmCore& core, const ObjectSchema& schema, Object& record,
                            bool addMissing);
bool requireWrite(RealmCore& core);

} // namespace store::detail
