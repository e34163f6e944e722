#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace syncclient {

// The session tokens of a logged-in sync user, kept beside the user in the
// sync folder (a 0600 file) so that a restarted program syncs without a new
// login.
struct SyncUserTokens {
    QUrl authServerUrl;
    QString accessToken;
    QString refreshToken;

    // The file of the user's tokens in the sync folder.
    static QString fileFor(const QString& identity);
    static std::optional<SyncUserTokens> load(const QString& file);
    bool save(const QString& file) const;
};

} // namespace syncclient
