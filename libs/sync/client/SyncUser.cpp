/*
 * Holds the logged-in sync user in a process-wide pointer backed by user.json in the sync folder.
 * current() loads that file lazily, setCurrent() replaces the user and rewrites the file, and
 * logOut() ends the user's sessions and deletes the file. configuration() maps a database URL to a
 * file in a per-identity folder and hands it to the sync manager.
 */
#include "client/SyncUser.h"

#include "client/Logging.h"

#include "client/SyncLogin.h"
#include "client/SyncManager.h"

#include <SyncProtocol.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace syncclient {

namespace {

std::shared_ptr<SyncUser>& currentUser() {
    static std::shared_ptr<SyncUser> user;
    return user;
}

bool& currentUserLoaded() {
    static bool loaded = false;
    return loaded;
}

QString userFile() {
    return SyncUser::syncDirectory() + QStringLiteral("/user.json");
}

// A file-name-safe form of any text: dots and slashes are encoded too, so that an identity can
// never name a folder outside the sync folder.
QString fileNameFor(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("_");
    // Passing '.' and '~' as extra characters to encode, with reserved ones like '/' encoded
    // anyway, turns an identity "a/.." into "a%2F%2E%2E". Empty text becomes "_" so that no path
    // component is empty.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, {}, ".~"));
}

} // namespace

void SyncUser::logIn(const SyncCredentials& credentials, const QString& authServerURL,
                     LoginCompletion completion, int timeoutMs) {
    logInSyncUser(credentials, authServerURL, timeoutMs, std::move(completion));
}

SyncUser::SyncUser(QString identity, QString userName)
    : identity_(std::move(identity)), userName_(std::move(userName)) {}

QString SyncUser::syncDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/corvantis/sync");
}

std::shared_ptr<SyncUser> SyncUser::current() {
    if (!currentUserLoaded()) {
        // The flag is set before reading, so a missing or unreadable file is tried only once per
        // process. A file without an identity leaves current() null.
        currentUserLoaded() = true;
        QFile file(userFile());
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
            const QString identity = stored.value(QStringLiteral("identity")).toString();
            if (!identity.isEmpty())
                currentUser() = std::make_shared<SyncUser>(
                    identity, stored.value(QStringLiteral("userName")).toString());
        }
    }
    return currentUser();
}

std::shared_ptr<SyncUser> SyncUser::setCurrent(const QString& identity, const QString& userName) {
    currentUserLoaded() = true;
    currentUser() = std::make_shared<SyncUser>(identity, userName);
    // If the folder cannot be made, the user is still current for this run but is not saved.
    if (!QDir().mkpath(syncDirectory())) {
        qCWarning(lcSync).noquote() << "sync: cannot create" << syncDirectory();
        return currentUser();
    }
    QFile::setPermissions(syncDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(userFile());
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("identity"), identity},
                                                      {QStringLiteral("userName"), userName}})
                                .toJson(QJsonDocument::Compact);
    // QSaveFile replaces user.json only on commit, so a failed write keeps the previous file. Any
    // failure is only logged.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(data) < 0 ||
        !file.commit())
        qCWarning(lcSync).noquote() << "sync: cannot save the user:" << file.errorString();
    return currentUser();
}

void SyncUser::logOut() {
    // Only the current user may log out, either as this same object or as another with the same
    // identity; any other instance returns without doing anything.
    if (currentUser().get() != this && (!currentUser() || currentUser()->identity_ != identity_))
        return;
    SyncManager::shared().endSessions(identity_);
    currentUser().reset();
    QFile::remove(userFile());
}

store::Configuration SyncUser::configuration(const QString& realmURL) const {
    if (realmURL != configuredURL_ || configuredPath_.isEmpty()) {
        configuredURL_ = realmURL;
        configuredPath_ = syncDirectory() + QLatin1Char('/') + fileNameFor(identity_) +
                          QLatin1Char('/') + fileNameFor(QUrl(realmURL).fileName()) +
                          QStringLiteral(".corvdb");
    }
    store::Configuration config;
    config.path = configuredPath_;
    // Caps each local changeset so that it fits a push of its own under the protocol's request
    // limit.
    config.maxChangesetBytes = syncprotocol::kMaxChangesetBytes;
    SyncManager::shared().sessionFor(*this, realmURL, config);
    return config;
}

} // namespace syncclient
