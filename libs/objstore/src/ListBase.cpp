/*
 * Backs a managed list property. Reads go through a results object built on first use and cached
 * in items_. Appends and removals run as steps whose bool outcome is handed to the core's
 * stepResult. Each step checks for a write, resolves the owner and item classes, and records any
 * failure on the core with setError before returning false.
 */
#include "store/detail/ListBase.h"

#include "ObjectAccess.h"
#include "RealmCore.h"
#include "RecordOperations.h"

#include "store/ObjectSchema.h"

namespace store::detail {

const ResultsBase& ListBase::managedItems() const {
    // ObjectAccess::manage resets items_ when the record is bound to a row, so the next read
    // builds results for that row.
    if (!items_)
        items_ = std::make_shared<ResultsBase>(
            ResultsBase::listItems(core_, *ownerSchema_, property_->name, ownerRowid_));
    return *items_;
}

Result<void> ListBase::appendManaged(Object& item, const ObjectSchema& itemSchema) {
    return core_->stepResult(appendStep(item, itemSchema));
}

Result<void> ListBase::removeManaged(std::size_t position) {
    return core_->stepResult(removeStep(position));
}

bool ListBase::appendStep(Object& item, const ObjectSchema& itemSchema) {
    RealmCore& core = *core_;
    if (!requireWrite(core))
        return false;
    const ClassInfo* owner = core.classFor(*ownerSchema_);
    const ClassInfo* itemCls = core.classFor(itemSchema);
    if (!owner || !itemCls)
        return false;
    // A null primary key for the owner row means the row no longer exists, so nothing is appended
    // to it.
    if (core.writer().primaryKey(*owner, ownerRowid_).isNull()) {
        core.setError(QStringLiteral("the list's owner was deleted"));
        return false;
    }
    // Without a row for the item there is nothing to link, and the step fails.
    std::optional<qint64> target = rowOf(core, itemSchema, item, true);
    if (!target)
        return false;
    if (!core.writer().listAppend(*owner, *owner->list(property_->name), *itemCls, ownerRowid_,
                                  *target)) {
        core.setError(core.writer().lastError());
        return false;
    }
    return true;
}

bool ListBase::removeStep(std::size_t position) {
    RealmCore& core = *core_;
    if (!requireWrite(core))
        return false;
    const ClassInfo* owner = core.classFor(*ownerSchema_);
    const ClassInfo* itemCls = core.classFor(property_->targetSchema());
    if (!owner || !itemCls)
        return false;
    const ListInfo& list = *owner->list(property_->name);
    // The position is resolved against the stored order of targets at this moment, so the entry
    // removed is whatever sits at that index now.
    const std::vector<qint64> targets = core.writer().listTargets(list, ownerRowid_);
    // Any position from targets.size() on fails with an error instead of indexing past the end.
    if (position >= targets.size()) {
        core.setError(QStringLiteral("list position %1 is beyond the end").arg(position));
        return false;
    }
    if (!core.writer().listRemove(*owner, list, *itemCls, ownerRowid_, targets[position])) {
        core.setError(core.writer().lastError());
        return false;
    }
    return true;
}

} // namespace store::detail
