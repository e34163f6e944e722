#include "UserDatabaseRegistry.h"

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
    auto& entry = open_[identity + "/" + name];
    entry.lastUsed = Clock::now();
    if (!entry.database) {
        const auto folder = root_ / identity;
        std::filesystem::create_directories(folder);
        try {
            entry.database = std::make_shared<UserDatabase>((folder / (name + ".sqlite")).string());
        } catch (...) {
            open_.erase(identity + "/" + name);
            throw;
        }
    }
    return entry.database;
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
