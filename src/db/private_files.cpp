/*
 * Sets owner-only modes on the data directory and the database files before SQLite opens them,
 * reporting failures as std::error_code values rather than throwing.
 */
#include "db/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestrova {

namespace fs = std::filesystem;

std::error_code make_private_directory(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return ec;
    fs::permissions(dir, kPrivateDirectoryMode, fs::perm_options::replace, ec);
    return ec;
}

std::error_code make_private_database_file(const fs::path& path) {
    // O_EXCL: only the call that creates the file sets its first mode; fchmod then
    // undoes whatever the umask took away or left.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        const bool ok = ::fchmod(fd, 0600) == 0;
        // errno is saved before close, which could overwrite it.
        const int error = errno;
        ::close(fd);
        return ok ? std::error_code() : std::error_code(error, std::generic_category());
    }
    // Only EEXIST goes on to tighten the existing files; any other open failure is returned.
    if (errno != EEXIST) return {errno, std::generic_category()};

    std::error_code first;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = path.string() + suffix;
        std::error_code ec;
        // symlink_status skips symlinks without following them, and skips missing companions such
        // as an absent -wal.
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) continue;
        fs::permissions(file, kPrivateFileMode, fs::perm_options::replace, ec);
        // Keeps only the first error but still tries the remaining files.
        if (ec && !first) first = ec;
    }
    return first;
}

}  // namespace kestrova
