#pragma once

#include <QString>

namespace syncclient {

// Why a sync login or a session failed. `code` is the server's error code
// ("invalid_credentials", "user_exists", ...) or one of the client's own:
// "network", "timeout", "tls", "bad_reply", "database".
struct SyncError {
    QString code;
    QString description; // one line, fit for a diagnostic
    int httpStatus = 0;  // 0 when no answer came
};

} // namespace syncclient
