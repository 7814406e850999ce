// Modes that keep the books to the account that owns them: the data directory 0700,
// the database and its -wal and -shm files 0600, whatever the process umask.
#pragma once

#include <filesystem>
#include <system_error>

namespace kestrova {

inline constexpr auto kPrivateDirectoryMode = std::filesystem::perms::owner_all;
inline constexpr auto kPrivateFileMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates `dir` (and missing parents) and sets the directory itself to 0700, also when
// it already existed with a wider mode. Returns the first failure, if any.
std::error_code make_private_directory(const std::filesystem::path& dir);

// Prepares the database file at `path` before SQLite opens it: a missing file is
// created empty with mode 0600; an existing file and its "-wal" and "-shm" companions
// are set to 0600. SQLite gives the companions it creates later the database file's
// mode. Returns the first failure, if any.
std::error_code make_private_database_file(const std::filesystem::path& path);

}  // namespace kestrova
