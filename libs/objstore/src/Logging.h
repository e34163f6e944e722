#pragma once

#include <QLoggingCategory>

namespace store {

// The object store's diagnostics.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace store
