#include "UserDatabaseRegistry.h"

namespace syncserver {

UserDatabaseRegistry::UserDatabaseRegistry(std::filesystem::path root) : root_(std::move(root)) {}

std::shared_ptr<UserDatabase> UserDatabaseRegistry::open(const std::string& identity,
                                                         const std::string& name) {
    std::lock_guard lock(mutex_);
    auto& slot = open_[identity + "/" + name];
    if (!slot) {
        const auto folder = root_ / identity;
        std::filesystem::create_directories(folder);
        slot = std::make_shared<UserDatabase>((folder / (name + ".sqlite")).string());
        if (stopping_)
            slot->wakeWaiters();
    }
    return slot;
}

void UserDatabaseRegistry::wakeAll() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [key, database] : open_)
        database->wakeWaiters();
}

} // namespace syncserver
