#include "SyncManager.h"

#include "client/Logging.h"

#include "RestoreNotices.h"
#include "SyncUser.h"

#include <QCoreApplication>
#include <QTimer>

namespace syncclient {

namespace {

// "realms://host/~/ZiZov" is served at "/realms/~/ZiZov" over HTTPS by the
// server the user logged in to (the auth and database endpoints share one
// host), so a session always talks to the server that issued its tokens.
SyncSessionConfig sessionConfig(const QString& realmURL, const store::Configuration& local,
                                const SyncUserTokens& tokens, const QString& tokenFile) {
    return {tokens.authServerUrl, QStringLiteral("/realms") + QUrl(realmURL).path(), local,
            tokenFile};
}

} // namespace

SyncManager& SyncManager::shared() {
    static SyncManager manager;
    return manager;
}

SyncManager::SyncManager() {
    // Sessions own network objects, which must go before the application does.
    qAddPostRoutine([] { SyncManager::shared().endAll(); });
}

SyncSession* SyncManager::sessionFor(const SyncUser& user, const QString& realmURL,
                                     const store::Configuration& local) {
    std::erase_if(sessions_,
                  [&](const auto& entry) { return entry.second.identity != user.identity(); });
    auto found = sessions_.find(local.path);
    if (found != sessions_.end()) {
        // A session whose file was found damaged gives way to one that fills the new file.
        const SyncSession& running = *found->second.session;
        if (!running.isStopped() || !running.localCopyMovedAside())
            return found->second.session.get();
        sessions_.erase(found);
    }

    const QString tokenFile = SyncUserTokens::fileFor(user.identity());
    const auto tokens = SyncUserTokens::load(tokenFile);
    if (!tokens) {
        if (unsyncedPaths_.insert(local.path).second) {
            qCWarning(lcSync, "sync error: no stored session for the sync user; log in again");
        }
        return nullptr;
    }
    unsyncedPaths_.erase(local.path);
    auto session =
        std::make_unique<SyncSession>(sessionConfig(realmURL, local, *tokens, tokenFile), *tokens);
    SyncSession* started = session.get();
    started->setRestoreHandler(
        [path = local.path](bool restoring, const std::vector<QString>& notRecovered) {
            announceRestore({path, restoring, notRecovered});
        });
    QTimer::singleShot(0, started, [started] { started->start(); });
    sessions_[local.path] = {user.identity(), std::move(session)};
    return started;
}

SyncSession* SyncManager::session(const QString& localPath) const {
    auto found = sessions_.find(localPath);
    return found == sessions_.end() ? nullptr : found->second.session.get();
}

void SyncManager::renewTokens(const QString& identity, const SyncUserTokens& tokens) {
    // A stopped session goes; the program's next use of its database starts a new one, after
    // the program has opened the file with its record classes.
    std::erase_if(sessions_, [&](const auto& entry) {
        return entry.second.identity == identity && entry.second.session->isStopped();
    });
    for (auto& [path, running] : sessions_) {
        if (running.identity == identity)
            running.session->setTokens(tokens);
    }
}

void SyncManager::endSessions(const QString& identity) {
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.identity == identity; });
}

void SyncManager::endAll() {
    sessions_.clear();
}

} // namespace syncclient
