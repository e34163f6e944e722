#pragma once

#include "SyncCredentials.h"
#include "SyncError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace syncclient {

class SyncUser;

using SyncLoginCompletion =
    std::function<void(std::shared_ptr<SyncUser> user, std::optional<SyncError> error)>;

// The work behind SyncUser::logIn: asks the auth endpoint for a session,
// stores its tokens and makes the user current. `done` runs once, on the
// event loop of the calling (main) thread, with a user or an error.
void logInSyncUser(const SyncCredentials& credentials, const QString& authServerURL, int timeoutMs,
                   SyncLoginCompletion done);

} // namespace syncclient
