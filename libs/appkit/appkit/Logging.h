#pragma once

#include <QLoggingCategory>

namespace appkit {

// The desktop layer's diagnostics.
Q_DECLARE_LOGGING_CATEGORY(lcAppkit)

} // namespace appkit
