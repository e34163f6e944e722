#include "Logging.h"

namespace store {

Q_LOGGING_CATEGORY(lcStore, "corv.objstore")

} // namespace store
