#include "PrivateFiles.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace syncserver {

void createPrivateFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return;
    createPrivateFolders(folder.parent_path());
    // Made 0700 at once (the umask can only take bits away), then given the
    // owner's bits back should the umask have taken them.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    } else if (const int failed = errno; failed != EEXIST) {
        throw std::filesystem::filesystem_error("cannot create the folder", folder,
                                                std::error_code(failed, std::generic_category()));
    }
}

int createPrivateFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? 0 : errno;
    const int failed = ::fchmod(fd, 0600) != 0 ? errno : 0;
    ::close(fd);
    return failed;
}

} // namespace syncserver
