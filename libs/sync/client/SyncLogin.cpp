/*
 * Turns credentials into a logged-in SyncUser. It checks the address, asks requestSyncGrant for a
 * grant, and writes the grant's tokens to the identity's token file. It then hands those tokens to
 * the user's running sessions and makes the user current.
 */
#include "SyncLogin.h"

#include "SyncAuth.h"
#include "SyncManager.h"
#include "SyncUser.h"
#include "SyncUserTokens.h"

#include <QCoreApplication>
#include <QUrl>

namespace syncclient {

void logInSyncUser(const SyncCredentials& credentials, const QString& authServerURL, int timeoutMs,
                   SyncLoginCompletion done) {
    const QUrl server(authServerURL);
    // Only a valid https address goes on. The error is queued on the application object, so done
    // never runs before this function returns.
    if (!server.isValid() || server.scheme() != QLatin1String("https")) {
        SyncError error{
            QStringLiteral("bad_url"),
            QStringLiteral("the sync login needs an https address, not \"%1\"").arg(authServerURL),
            0};
        // Still asynchronous, like every other outcome.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, error] { done(nullptr, error); },
            Qt::QueuedConnection);
        return;
    }
    requestSyncGrant(server, credentials, timeoutMs, [server, done](const SyncGrantResult& result) {
        if (const auto* error = std::get_if<SyncError>(&result)) {
            done(nullptr, *error);
            return;
        }
        const SyncGrant& grant = std::get<SyncGrant>(result);
        const SyncUserTokens tokens{server, grant.accessToken, grant.refreshToken};
        const QString tokenFile = SyncUserTokens::fileFor(grant.identity);
        // A grant whose tokens cannot be stored fails the login, so no user is made current
        // without a saved session.
        if (!tokens.save(tokenFile)) {
            done(nullptr,
                 SyncError{QStringLiteral("database"),
                           QStringLiteral("cannot store the sync session in %1").arg(tokenFile),
                           0});
            return;
        }
        SyncManager::shared().renewTokens(grant.identity, tokens);
        done(SyncUser::setCurrent(grant.identity, grant.userName), std::nullopt);
    });
}

} // namespace syncclient
