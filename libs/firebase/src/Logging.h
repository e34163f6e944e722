#pragma once

#include <QLoggingCategory>

namespace fb {

// The sign-in and document clients' diagnostics.
Q_DECLARE_LOGGING_CATEGORY(lcFirebase)

} // namespace fb
