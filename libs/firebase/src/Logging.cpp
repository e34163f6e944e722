#include "Logging.h"

namespace fb {

Q_LOGGING_CATEGORY(lcFirebase, "corv.firebase")

} // namespace fb
