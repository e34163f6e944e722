#pragma once

#include "UserDatabase.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace syncserver {

// Opens each user's database once and hands it to every request for it.
// One file per user and database name: <root>/<identity>/<name>.sqlite.
// Only the served database name is opened (nothing is created for another),
// and a database nobody has used for a while is closed.
class UserDatabaseRegistry {
public:
    using Clock = std::chrono::steady_clock;

    explicit UserDatabaseRegistry(std::filesystem::path root);

    // Whether `name` is a database this server serves.
    static bool serves(const std::string& name);

    // `identity` must already be validated as a plain name and `name` be
    // served. When the process may open no more files, the idle databases
    // are closed, least recently used first, until this one opens; throws
    // SqliteOutOfFiles when none is left to close.
    std::shared_ptr<UserDatabase> open(const std::string& identity, const std::string& name);
    // Closes the databases that no request holds and that none has asked for
    // within `idleFor`; returns how many were closed.
    std::size_t closeIdle(Clock::duration idleFor);
    // Closes the database that no request holds and that has waited longest
    // for one, giving its files back; false when every open one is in use.
    [[nodiscard]] bool closeOldestIdle();
    std::size_t openCount();

private:
    // Closes the idle database (other than `except`) used longest ago; false
    // when every open one is in use. Called with mutex_ held.
    bool closeLeastRecentlyUsed(const std::string& except);

    struct Entry {
        std::shared_ptr<UserDatabase> database;
        Clock::time_point lastUsed;
    };

    const std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::string, Entry> open_;
};

} // namespace syncserver
