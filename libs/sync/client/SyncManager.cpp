#include "SyncManager.h"

#include "SyncUser.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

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
    if (found != sessions_.end())
        return found->second.session.get();

    const QString tokenFile = SyncUserTokens::fileFor(user.identity());
    const auto tokens = SyncUserTokens::load(tokenFile);
    if (!tokens) {
        if (unsyncedPaths_.insert(local.path).second) {
            std::printf("sync error: no stored session for the sync user; log in again\n");
            std::fflush(stdout);
        }
        return nullptr;
    }
    unsyncedPaths_.erase(local.path);
    const SyncSessionConfig config = sessionConfig(realmURL, local, *tokens, tokenFile);
    Running& running = sessions_[local.path];
    running = {user.identity(), config, launch(config, *tokens)};
    return running.session.get();
}

std::unique_ptr<SyncSession> SyncManager::launch(const SyncSessionConfig& config,
                                                 const SyncUserTokens& tokens) {
    auto session = std::make_unique<SyncSession>(config, tokens);
    SyncSession* started = session.get();
    QTimer::singleShot(0, started, [started] { started->start(); });
    return session;
}

SyncSession* SyncManager::session(const QString& localPath) const {
    auto found = sessions_.find(localPath);
    return found == sessions_.end() ? nullptr : found->second.session.get();
}

void SyncManager::renewTokens(const QString& identity, const SyncUserTokens& tokens) {
    for (auto& [path, running] : sessions_) {
        if (running.identity != identity)
            continue;
        if (running.session->isStopped())
            running.session = launch(running.config, tokens);
        else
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
