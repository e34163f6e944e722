/*
 * Defines the sync client's logging category, named corv.sync.
 */
#include "client/Logging.h"

namespace syncclient {

Q_LOGGING_CATEGORY(lcSync, "corv.sync")

} // namespace syncclient
