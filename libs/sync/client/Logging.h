#pragma once

#include <QLoggingCategory>

namespace syncclient {

// The sync client's diagnostics.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

} // namespace syncclient
