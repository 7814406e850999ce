// Snapshots of the open database, restoring one into the open connection, and the
// automatic backups kept in a `backups` folder beside the database file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace kestrova::backup {

// A consistent copy of the open database being written to `target` with SQLite's
// online backup API, a slice at a time: between slices the connection stays usable, and
// its own writes are carried into the copy. The copy goes to a private part file
// (mode 0600) that replaces `target` only when complete; a Snapshot dropped before
// that removes the part file and leaves `target` as it was.
class Snapshot {
public:
    // Throws AppError::File when the part file cannot be created.
    Snapshot(const Database& db, std::filesystem::path target);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot();

    // Copies up to `pages` pages (-1: all that remain); true once `target` is in place.
    // Throws AppError::File, after which the snapshot is unusable.
    bool step(int pages);
    std::int64_t pages_done() const { return total_ - remaining_; }
    std::int64_t pages_total() const { return total_; }

private:
    struct State;
    const Database& db_;
    std::filesystem::path target_, part_;
    std::unique_ptr<State> state_;
    std::int64_t remaining_ = 1, total_ = 1;
    bool finished_ = false;
};

// Writes a whole snapshot at once.
void write_snapshot(const Database& db, const std::filesystem::path& target);

// Throws AppError::File with the reason when `file` is not a sound database of this
// program: unreadable, not SQLite, failing integrity_check, missing one of the tables,
// or without a master password.
void check_restorable(const std::filesystem::path& file);

// Replaces the whole content of the open database with `file`'s through the online
// backup API; the connection stays open. On failure nothing is changed.
// REQUIRES: check_restorable(file) passed.
void restore_into(Database& db, const std::filesystem::path& file);

// The database file of the connection, and the folder of its automatic backups; both
// empty for an in-memory database, which has no automatic backups.
std::filesystem::path database_file(const Database& db);
std::filesystem::path backups_folder(const Database& db);

struct BackupFile {
    std::filesystem::path path;
    std::string created_at;  // local time, "YYYY-MM-DD HH:MM:SS"
    std::int64_t size = 0;
    std::int64_t day = 0;  // days since 1970-01-01 of the local date
};

using TimePoint = std::chrono::system_clock::time_point;

// The automatic backups in `folder`, newest first; other files are ignored.
std::vector<BackupFile> list_backup_files(const std::filesystem::path& folder);

// Takes an automatic backup named after the local time `now` into `folder` (created
// 0700 when missing; the file is 0600) and returns its path.
std::filesystem::path take_automatic_backup(const Database& db, const std::filesystem::path& folder, TimePoint now);

// Takes an automatic backup unless `folder` already holds one from the local day of
// `now`, then prunes. Returns whether a backup was taken.
bool take_daily_backup(const Database& db, const std::filesystem::path& folder, TimePoint now);

// Keeps every backup of the 7 newest days that have one, and the newest backup of each
// of the 4 newest weeks (Monday to Sunday); deletes the rest.
void prune_backups(const std::filesystem::path& folder);

// Deletes every automatic backup in `folder`.
void delete_backup_files(const std::filesystem::path& folder);

}  // namespace kestrova::backup
