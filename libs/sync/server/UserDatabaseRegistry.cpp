#include "UserDatabaseRegistry.h"

#include "PrivateFiles.h"
#include "ServedSchema.h"

#include <vector>

namespace syncserver {

UserDatabaseRegistry::UserDatabaseRegistry(std::filesystem::path root) : root_(std::move(root)) {}

bool UserDatabaseRegistry::serves(const std::string& name) {
    return name == servedDatabaseName;
}

std::shared_ptr<UserDatabase> UserDatabaseRegistry::open(const std::string& identity,
                                                         const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::string key = identity + "/" + name;
    auto& entry = open_[key];
    entry.lastUsed = Clock::now();
    if (!entry.database) {
        const auto folder = root_ / identity;
        createPrivateFolders(folder);
        for (;;) {
            try {
                entry.database =
                    std::make_shared<UserDatabase>((folder / (name + ".sqlite")).string());
                break;
            } catch (const SqliteOutOfFiles&) {
                // Out of descriptors: make room by closing the database that
                // has waited longest for a request, while one can be.
                if (closeLeastRecentlyUsed(key))
                    continue;
                open_.erase(key);
                throw;
            } catch (...) {
                open_.erase(key);
                throw;
            }
        }
    }
    return entry.database;
}

bool UserDatabaseRegistry::closeLeastRecentlyUsed(const std::string& except) {
    auto oldest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        // Only one the registry alone holds: no request or waiting pull uses it.
        if (it->first == except || !it->second.database || it->second.database.use_count() != 1)
            continue;
        if (oldest == open_.end() || it->second.lastUsed < oldest->second.lastUsed)
            oldest = it;
    }
    if (oldest == open_.end())
        return false;
    open_.erase(oldest);
    return true;
}

bool UserDatabaseRegistry::closeOldestIdle() {
    std::lock_guard lock(mutex_);
    return closeLeastRecentlyUsed({});
}

std::size_t UserDatabaseRegistry::closeIdle(Clock::duration idleFor) {
    std::vector<std::shared_ptr<UserDatabase>> closing;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        for (auto it = open_.begin(); it != open_.end();) {
            // The registry's own reference is the only one: no request or
            // waiting pull uses it.
            if (it->second.database.use_count() == 1 && now - it->second.lastUsed >= idleFor) {
                closing.push_back(std::move(it->second.database));
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Closed outside the lock: closing checkpoints the file.
    return closing.size();
}

std::size_t UserDatabaseRegistry::openCount() {
    std::lock_guard lock(mutex_);
    return open_.size();
}

} // namespace syncserver
