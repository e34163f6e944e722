#pragma once

#include <filesystem>
#include <string>

namespace syncserver {

// The server's data (password hashes, every user's records) is for the
// server's own user alone: folders 0700 and files 0600, whatever the umask.

// Creates `folder` and any missing parent 0700; throws
// std::filesystem::filesystem_error when one cannot be made.
void createPrivateFolders(const std::filesystem::path& folder);

// Creates `file` empty and 0600 unless it exists; 0, or the errno of the
// failure.
[[nodiscard]] int createPrivateFile(const std::string& file);

} // namespace syncserver
