#include "SyncDevice.h"

#include "SyncServerProcess.h"

#include <Realm/RealmModels.h>
#include <TestSupport.h>
#include <UserDatabase.h>
#include <client/SyncManager.h>
#include <client/SyncUser.h>

#include <QDir>
#include <QFile>

namespace synctest {

using nlohmann::json;

SyncDevice::SyncDevice() : dir_(QDir::home().filePath("device-XXXXXX")) {}

void SyncDevice::use() const {
    qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
    if (user_ && syncclient::SyncUser::current() != user_)
        user_ = syncclient::SyncUser::setCurrent(user_->identity(), user_->userName());
}

std::optional<QString> SyncDevice::logIn(const SyncServerProcess& server, const QString& user,
                                         const QString& password, bool registering) {
    use();
    user_.reset();
    bool done = false;
    std::optional<QString> failure;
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
    if (!failure)
        user_ = syncclient::SyncUser::current();
    return failure;
}

syncclient::SyncSession* SyncDevice::connect() {
    use();
    if (!openUserRealm())
        return nullptr;
    auto* running = session();
    if (!running || !corvtest::waitUntil([&] { return !running->isSuspended(); }))
        return nullptr;
    return running;
}

syncclient::SyncSession* SyncDevice::session() const {
    use();
    auto user = syncclient::SyncUser::current();
    if (!user)
        return nullptr;
    return syncclient::SyncManager::shared().session(user->configuration(realmURL()).path);
}

json SyncDevice::records() const {
    use();
    json state = json::object();
    auto realm = openUserRealm();
    if (!realm)
        return state;
    for (const TaskItem& task : realm->objects<TaskItem>()) {
        state["TaskItem"][task.id.toStdString()] = {
            {"id", task.id.toStdString()},
            {"title", task.title.toStdString()},
            {"index", task.index},
            {"done", task.done},
            {"memo", task.memo.toStdString()},
            {"deadLine", task.deadLine ? json(task.deadLine->toMSecsSinceEpoch()) : json()},
            {"workSpaceUrl", task.workSpaceUrl.toStdString()}};
    }
    for (const ClientItem& client : realm->objects<ClientItem>()) {
        json record{{"id", client.id.toStdString()},
                    {"name", client.name.toStdString()},
                    {"index", client.index}};
        for (const TaskItem& task : client.tasks)
            record["tasks"].push_back(task.id.toStdString());
        state["ClientItem"][client.id.toStdString()] = record;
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
            return running->isUploadComplete() &&
                   running->downloadedVersion() == serverVersion(server, user->identity());
        },
        timeoutMs);
}

namespace {

QString databaseFile(const SyncServerProcess& server, const QString& identity) {
    return QDir(server.dataDir()).filePath("users/" + identity + "/ZiZov.sqlite");
}

} // namespace

// Read beside the running server, as SQLite allows; nothing is written.
json serverRecords(const SyncServerProcess& server, const QString& identity) {
    const QString file = databaseFile(server, identity);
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
