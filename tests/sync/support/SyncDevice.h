#pragma once

#include <client/SyncSession.h>
#include <client/SyncUser.h>

#include <nlohmann/json.hpp>

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace synctest {

class SyncServerProcess;

// One of the user's machines: a data folder of its own (XDG_DATA_HOME), in
// which the sync client keeps the logged-in user, its tokens and the local
// database. The program's data-access functions act on whichever device was
// used last.
class SyncDevice {
public:
    SyncDevice();

    // Makes the following calls of the program's functions run on this device.
    void use() const;
    // Logs in through the sync client's own login, waiting for its completion;
    // returns the error's description, or nothing on success.
    std::optional<QString> logIn(const SyncServerProcess& server, const QString& user,
                                 const QString& password, bool registering);
    // Opens the user's database once, which starts the device's sync session,
    // and waits until the session runs.
    syncclient::SyncSession* connect();
    syncclient::SyncSession* session() const;

    // The device's records in the form of the server's snapshot.
    nlohmann::json records() const;
    // Waits until everything local reached the server and everything of the
    // server reached this device.
    bool waitUntilSynced(const SyncServerProcess& server, int timeoutMs = 20000) const;

private:
    QTemporaryDir dir_;
    // The user this device logged in as; the client caches one current user
    // (and its file locations) per process, so switching devices swaps it.
    mutable std::shared_ptr<syncclient::SyncUser> user_;
};

// Starts `server`, trusts its certificate authority, registers `user` from `a`, logs `b` in as
// the same user and connects both devices; `identity` receives the user's sync identity. Fails
// the test on the way (call it through ASSERT_NO_FATAL_FAILURE).
void startWithTwoDevices(SyncServerProcess& server, SyncDevice& a, SyncDevice& b,
                         const QString& user, const QString& password, QString* identity);

// Waits until every device holds what every other one uploaded (one device's upload raises the
// server's version for the others, so the devices are waited for in rounds).
bool allSynced(const SyncServerProcess& server, const std::vector<SyncDevice*>& devices);

// The server's records of `identity` ("ZiZov"), read from its data folder.
nlohmann::json serverRecords(const SyncServerProcess& server, const QString& identity);
std::int64_t serverVersion(const SyncServerProcess& server, const QString& identity);

} // namespace synctest
