/*
 * Defines the desktop layer's diagnostics category, filtered under the name corv.appkit.
 */
#include "appkit/Logging.h"

namespace appkit {

Q_LOGGING_CATEGORY(lcAppkit, "corv.appkit")

} // namespace appkit
