/*
 * Obtains session tokens from the sync auth server. Each request chain gets its own
 * SyncHttpClient, released with deleteLater once its last answer is handled. requestSyncGrant
 * posts the credentials to the register or login path. A registration refused with the user-exists
 * code is followed, while the deadline allows, by one login with the same credentials on the same
 * client. refreshSyncGrant posts a refresh token once, and every answer goes through toGrant.
 */
#include "SyncAuth.h"

#include "SyncHttpClient.h"
#include "SyncProtocol.h"

#include <QDeadlineTimer>

#include <optional>

namespace syncclient {

namespace {

SyncGrantResult toGrant(const SyncReply& reply) {
    // Transport and HTTP errors from SyncHttpClient pass through unchanged.
    if (reply.error)
        return *reply.error;
    // A field that is missing or not a string reads as an empty QString.
    const auto field = [&](const char* name) {
        const auto& value = reply.body.value(name, nlohmann::json());
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    SyncGrant grant{field("identity"), field("user"), field("access_token"),
                    field("refresh_token")};
    // The user name may be empty, but the identity and both tokens may not, so a refresh answer
    // without a new refresh token is also a bad_reply.
    if (grant.identity.isEmpty() || grant.accessToken.isEmpty() || grant.refreshToken.isEmpty())
        return SyncError{QStringLiteral("bad_reply"),
                         QStringLiteral("the sync server's login answer lacks its tokens"),
                         reply.status};
    return grant;
}

// One client per request chain; it deletes itself after the last answer.
SyncHttpClient* oneShotClient(const QUrl& server) {
    return new SyncHttpClient(server);
}

void sendCredentials(SyncHttpClient* http, const SyncCredentials& credentials, bool registering,
                     QDeadlineTimer deadline, SyncGrantCompletion done,
                     std::optional<SyncError> nameTaken = std::nullopt) {
    const nlohmann::json body{{"user", credentials.userName.toStdString()},
                              {"password", credentials.password.toStdString()}};
    // The login that follows a taken name gets only what is left of the same deadline, and at
    // least 1 ms.
    const int timeoutMs = static_cast<int>(qMax<qint64>(1, deadline.remainingTime()));
    http->post(registering ? syncprotocol::registerPath : syncprotocol::loginPath, body, {},
               timeoutMs, [=](const SyncReply& reply) {
                   if (registering && reply.error &&
                       reply.error->code == QLatin1String(syncprotocol::error::userExists) &&
                       !deadline.hasExpired()) {
                       // registering is false here and the registration error rides along as
                       // nameTaken, so this happens at most once per chain, and the client is not
                       // deleted yet.
                       sendCredentials(http, credentials, false, deadline, done, reply.error);
                       return;
                   }
                   http->deleteLater();
                   // Someone else's name: say so rather than "wrong password".
                   if (nameTaken && reply.error &&
                       reply.error->code ==
                           QLatin1String(syncprotocol::error::invalidCredentials)) {
                       done(*nameTaken);
                       return;
                   }
                   done(toGrant(reply));
               });
}

} // namespace

void requestSyncGrant(const QUrl& authServerUrl, const SyncCredentials& credentials, int timeoutMs,
                      SyncGrantCompletion done) {
    sendCredentials(oneShotClient(authServerUrl), credentials, credentials.registerUser,
                    QDeadlineTimer(timeoutMs), std::move(done));
}

void refreshSyncGrant(const QUrl& authServerUrl, const QString& refreshToken, int timeoutMs,
                      SyncGrantCompletion done) {
    auto* http = oneShotClient(authServerUrl);
    http->post(syncprotocol::refreshPath, {{"refresh_token", refreshToken.toStdString()}}, {},
               timeoutMs, [http, done = std::move(done)](const SyncReply& reply) {
                   http->deleteLater();
                   done(toGrant(reply));
               });
}

} // namespace syncclient
