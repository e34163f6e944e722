/*
 * Builds the live results of the records whose origin property links to this target row.
 */
#include "store/detail/LinkingObjectsBase.h"

#include "store/ObjectSchema.h"
#include "store/detail/ResultsBase.h"

namespace store::detail {

ResultsBase LinkingObjectsBase::managedOwners() const {
    return ResultsBase::linkingObjects(core_, property_->targetSchema(), property_->originProperty,
                                       targetRowid_);
}

} // namespace store::detail
