#pragma once

#include "UserDatabase.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace syncserver {

// Opens each user's database once and hands it to every request for it.
// One file per user and database name: <root>/<identity>/<name>.sqlite.
class UserDatabaseRegistry {
public:
    explicit UserDatabaseRegistry(std::filesystem::path root);

    // `identity` and `name` must already be validated as plain names.
    std::shared_ptr<UserDatabase> open(const std::string& identity, const std::string& name);
    // Wakes every waiting pull so the server can stop promptly.
    void wakeAll();

private:
    const std::filesystem::path root_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::map<std::string, std::shared_ptr<UserDatabase>> open_;
};

} // namespace syncserver
