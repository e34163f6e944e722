#pragma once

#include "SyncCredentials.h"
#include "SyncError.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <variant>

namespace syncclient {

// What the auth endpoint grants: the user's identity and session tokens.
struct SyncGrant {
    QString identity;
    QString userName;
    QString accessToken;
    QString refreshToken;
};

using SyncGrantResult = std::variant<SyncGrant, SyncError>;
using SyncGrantCompletion = std::function<void(const SyncGrantResult&)>;

// Registers (when asked) and logs in at `authServerUrl` within `timeoutMs`;
// `done` runs once, on the calling thread's event loop.
//
// A registration refused because the name is taken is followed by a plain
// login with the same credentials: an earlier registration whose result
// never reached the caller (a crash, a lost answer) would otherwise lock the
// user out for good. With another password it still fails, as "user_exists".
void requestSyncGrant(const QUrl& authServerUrl, const SyncCredentials& credentials, int timeoutMs,
                      SyncGrantCompletion done);

// Trades a refresh token for a new access token.
void refreshSyncGrant(const QUrl& authServerUrl, const QString& refreshToken, int timeoutMs,
                      SyncGrantCompletion done);

} // namespace syncclient
