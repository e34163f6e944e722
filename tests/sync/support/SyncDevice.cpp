/*
 * Simulates separate machines inside one process by pointing XDG_DATA_HOME at each device's
 * temporary folder and swapping the client's cached current user before each action. logIn,
 * connect, session and records call use first, so the process-wide state matches the device being
 * acted on. The server's side is read straight from its per-user SQLite file and compared with the
 * devices' records and downloaded versions.
 */
#include "SyncDevice.h"

#include "SyncRecords.h"
#include "SyncServerProcess.h"

#include <TestSupport.h>
#include <UserDatabase.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace synctest {

using nlohmann::json;

// The XXXXXX template makes QTemporaryDir pick a unique folder under the home folder, which is
// removed when the device is destroyed.
SyncDevice::SyncDevice() : dir_(QDir::home().filePath("device-XXXXXX")) {}

void SyncDevice::use() const {
    // The environment is process-wide, so it stays pointed here until another device's use.
    qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
    // Swaps only when the current user is not already this device's, and keeps the object
    // setCurrent returns.
    if (user_ && syncclient::SyncUser::current() != user_)
        user_ = syncclient::SyncUser::setCurrent(user_->identity(), user_->userName());
}

std::optional<QString> SyncDevice::logIn(const SyncServerProcess& server, const QString& user,
                                         const QString& password, bool registering) {
    use();
    // Cleared first, so after a failed login use restores no stale user for this device.
    user_.reset();
    bool done = false;
    std::optional<QString> failure;
    // The callback sets `done` on every call; waitUntil polls it for up to 35 s.
    syncclient::SyncUser::logIn(
        syncclient::SyncCredentials::usernamePassword(user, password, registering),
        server.baseUrl(), [&](std::shared_ptr<syncclient::SyncUser> loggedIn, auto error) {
            done = true;
            if (error)
                failure = error->description;
            else if (!loggedIn)
                failure = QStringLiteral("neither a user nor an error");
        });
    if (!corvtest::waitUntil([&] { return done; }, 35000))
        return QStringLiteral("no completion");
    // On success the client's current user is the one just logged in; caching it lets use restore
    // it later.
    if (!failure)
        user_ = syncclient::SyncUser::current();
    return failure;
}

syncclient::SyncSession* SyncDevice::connect() {
    use();
    if (!openSyncedRealm())
        return nullptr;
    auto* running = session();
    // Waits, for waitUntil's default time, until the session is no longer suspended.
    if (!running || !corvtest::waitUntil([&] { return !running->isSuspended(); }))
        return nullptr;
    return running;
}

syncclient::SyncSession* SyncDevice::session() const {
    use();
    auto user = syncclient::SyncUser::current();
    if (!user)
        return nullptr;
    return syncclient::SyncManager::shared().session(user->configuration(syncedRealmURL()).path);
}

json SyncDevice::records() const {
    use();
    json state = json::object();
    auto realm = openSyncedRealm();
    if (!realm)
        return state;
    // Cards are keyed by id; a missing due date becomes JSON null, a present one milliseconds
    // since the epoch.
    for (const Card& card : realm->objects<Card>()) {
        state["Card"][card.id.toStdString()] = {
            {"id", card.id.toStdString()},
            {"title", card.title.toStdString()},
            {"index", card.index},
            {"done", card.done},
            {"memo", card.memo.toStdString()},
            {"due", card.due ? json(card.due->toMSecsSinceEpoch()) : json()},
            {"link", card.link.toStdString()}};
    }
    for (const Board& board : realm->objects<Board>()) {
        json record{{"id", board.id.toStdString()},
                    {"name", board.name.toStdString()},
                    {"index", board.index}};
        // The list keeps its order; a board without cards gets no "cards" key at all.
        for (const Card& card : board.cards)
            record["cards"].push_back(card.id.toStdString());
        state["Board"][board.id.toStdString()] = record;
    }
    return state;
}

bool SyncDevice::waitUntilSynced(const SyncServerProcess& server, int timeoutMs) const {
    auto* running = session();
    auto user = syncclient::SyncUser::current();
    if (!running || !user)
        return false;
    return corvtest::waitUntil(
        [&] {
            // Nothing is left to upload and the downloaded version equals the version in the
            // server's file; while the server's version keeps moving, the wait goes on until the
            // timeout.
            return running->isUploadComplete() &&
                   running->downloadedVersion() == serverVersion(server, user->identity());
        },
        timeoutMs);
}

void startWithTwoDevices(SyncServerProcess& server, SyncDevice& a, SyncDevice& b,
                         const QString& user, const QString& password, QString* identity) {
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    syncclient::setTrustedCaForTesting(server.caPem());
    ASSERT_EQ(a.logIn(server, user, password, true), std::nullopt);
    *identity = syncclient::SyncUser::current()->identity();
    ASSERT_EQ(b.logIn(server, user, password, false), std::nullopt);
    ASSERT_TRUE(a.connect());
    ASSERT_TRUE(b.connect());
}

bool allSynced(const SyncServerProcess& server, const std::vector<SyncDevice*>& devices) {
    // E.g. with devices A and B: A matches version 5, then B uploads and raises it to 6; the next
    // pass waits for A to reach 6.
    for (int round = 0; round < 3; ++round) {
        for (SyncDevice* device : devices) {
            if (!device->waitUntilSynced(server))
                return false;
        }
    }
    return true;
}

namespace {

QString databaseFile(const SyncServerProcess& server, const QString& identity) {
    // Each user's data lives under users/<identity>/ in the server's data folder.
    return QDir(server.dataDir()).filePath("users/" + identity + "/ZiZov.sqlite");
}

} // namespace

// Read beside the running server, as SQLite allows; nothing is written.
json serverRecords(const SyncServerProcess& server, const QString& identity) {
    const QString file = databaseFile(server, identity);
    // Before the user's first write the file may not exist yet; that gives an empty object here
    // and version 0 below.
    if (!QFile::exists(file))
        return json::object();
    return syncserver::UserDatabase(file.toStdString()).snapshot();
}

std::int64_t serverVersion(const SyncServerProcess& server, const QString& identity) {
    const QString file = databaseFile(server, identity);
    if (!QFile::exists(file))
        return 0;
    return syncserver::UserDatabase(file.toStdString()).version();
}

} // namespace synctest
