/*
 * Copies whole databases with SQLite's online backup API and manages the dated automatic backups.
 * A Snapshot copies the open database into a private part file and renames it over the target once
 * the copy is done; write_snapshot drives one to the end in a single call. check_restorable vets a
 * file before restore_into copies it over the open connection. Automatic backup names carry the
 * local time, so list_backup_files recovers each file's date from its name, and take_daily_backup
 * and prune_backups choose from those dates what to write and what to delete.
 */
#include "db/backup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "db/sqlite.hpp"
#include "errors/errors.hpp"

namespace kestrova::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "kestrova-";
constexpr const char* kSuffix = ".db";
constexpr int kKeepDays = 7;
constexpr int kKeepWeeks = 4;

// The tables every file of this program has.
constexpr std::array kTables = {"master_key", "products",  "suppliers", "customers",
                                "stock_in",   "stock_out", "settings"};

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

// The message of a failed SQLite call on `db`, or of the code alone.
std::string sqlite_text(sqlite3* db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Creates `path` empty with mode 0600, replacing a left-over file of the same name.
void create_private_file(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    // Removing first and then opening with O_EXCL means the file is always newly created, so its
    // mode comes from this call rather than from a left-over file; open_file later opens it
    // without SQLITE_OPEN_CREATE, which needs the file to exist already.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw AppError::file("无法创建文件 " + path.string() + ": " + errno_text(errno));
    ::close(fd);
}

sqlite::Connection open_file(const fs::path& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before rc is checked, since sqlite3_open_v2 can return a handle even
    // when it fails, and that handle must still be closed.
    sqlite::Connection conn(raw);
    if (rc != SQLITE_OK) throw AppError::file("无法打开 " + path.string() + ": " + sqlite_text(raw, rc));
    // With extended result codes on, callers mask with 0xff to compare primary codes, as
    // check_restorable does.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    return conn;
}

std::tm local_tm(TimePoint when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
    const auto date =
        std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day));
    return std::chrono::sys_days(date).time_since_epoch().count();
}

// Monday-based week number; 1970-01-01 was a Thursday.
std::int64_t week_of(std::int64_t day) {
    // Shifting by 3 puts week boundaries between Sunday and Monday: day 0, a Thursday, gives 3,
    // week 0; day 4, the next Monday, gives 7, week 1. The negative branch rounds down, so day -4
    // gives -1, week -1.
    const std::int64_t shifted = day + 3;
    return shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
}

// Reads "kestrova-YYYYMMDD-HHMMSS[-N].db"; false for any other name.
bool parse_name(const std::string& name, BackupFile& out) {
    const std::size_t prefix = std::strlen(kPrefix);
    if (name.size() < prefix + 15 + 3 || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - 3, 3, kSuffix) != 0)
        return false;
    const std::string stamp = name.substr(prefix, 15);
    for (std::size_t i = 0; i < stamp.size(); ++i)
        if (i == 8 ? stamp[i] != '-' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
    const std::string rest = name.substr(prefix + 15, name.size() - prefix - 15 - 3);
    // Between the stamp and the suffix only a hyphen followed by one or more digits may stand,
    // which is the counter take_automatic_backup adds.
    if (!rest.empty() && (rest[0] != '-' || rest.size() < 2 ||
                          !std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return false;
    const int year = std::stoi(stamp.substr(0, 4));
    const unsigned month = std::stoul(stamp.substr(4, 2)), day = std::stoul(stamp.substr(6, 2));
    const auto date =
        std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day));
    // Digits alone would admit month 13 or day 31 of a 30-day month; ok() rejects those names.
    if (!date.ok()) return false;
    out.day = days_from_civil(year, month, day);
    out.created_at = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
                     stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
    return true;
}

std::string stamp_of(TimePoint now) {
    const std::tm tm = local_tm(now);
    std::array<char, 32> text{};
    // 15 characters for any year of four digits; nothing (0) would not name a file.
    if (std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &tm) == 0) throw AppError::file("无法生成备份文件名");
    return text.data();
}

}  // namespace

// --- Snapshot ------------------------------------------------------------------------

struct Snapshot::State {
    sqlite::Connection dest;
    sqlite3_backup* backup = nullptr;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    State(State&&) = delete;
    State& operator=(State&&) = delete;
    // The destructor body runs before the members are destroyed, so an unfinished backup is
    // released before dest closes its connection.
    ~State() {
        if (backup) sqlite3_backup_finish(backup);
    }
};

Snapshot::Snapshot(const Database& db, fs::path target)
    : db_(db), target_(std::move(target)), part_(target_.string() + ".part") {
    create_private_file(part_);
    try {
        state_ = std::make_unique<State>();
        state_->dest = open_file(part_, SQLITE_OPEN_READWRITE);
        db_.with_connection([this](sqlite3* source) {
            state_->backup = sqlite3_backup_init(state_->dest.get(), "main", source, "main");
            if (!state_->backup)
                throw AppError::file("无法开始备份: " + std::string(sqlite3_errmsg(state_->dest.get())));
        });
    } catch (...) {
        // Dropping the state first finishes the backup and closes the part file before the file is
        // removed.
        state_.reset();
        std::error_code ignored;
        fs::remove(part_, ignored);
        throw;
    }
}

Snapshot::~Snapshot() {
    if (finished_) return;
    state_.reset();
    std::error_code ignored;
    fs::remove(part_, ignored);
    fs::remove(part_.string() + "-journal", ignored);
}

bool Snapshot::step(int pages) {
    if (finished_) return true;
    if (!state_ || !state_->backup) throw AppError::file("备份已中断");
    int rc = SQLITE_OK;
    db_.with_connection([&](sqlite3*) {
        rc = sqlite3_backup_step(state_->backup, pages);
        remaining_ = sqlite3_backup_remaining(state_->backup);
        // total_ is held at 1 or more so pages_total never reports zero; before any step both
        // counters are 1, so pages_done is 0.
        total_ = std::max(1, sqlite3_backup_pagecount(state_->backup));
    });
    // OK means pages remain, while BUSY and LOCKED mean the source could not be read this time; in
    // all three cases the backup stays usable and the caller steps again.
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return false;
    if (rc != SQLITE_DONE) {
        const std::string text = sqlite3_errstr(rc);
        state_.reset();
        throw AppError::file("备份失败: " + text);
    }
    // DONE says every page is copied, but finish releases the handle and can still report an
    // error, which also discards the copy.
    const int finish = sqlite3_backup_finish(state_->backup);
    state_->backup = nullptr;
    if (finish != SQLITE_OK) {
        state_.reset();
        throw AppError::file("备份失败: " + std::string(sqlite3_errstr(finish)));
    }
    // The copy keeps the source's WAL mark; a backup is one self-contained file.
    sqlite::execute_batch(state_->dest.get(), "PRAGMA journal_mode=DELETE;");
    // Closing the destination first makes the part file complete before the rename, so target_
    // keeps either its old content or the whole copy.
    state_.reset();
    std::error_code error;
    fs::rename(part_, target_, error);
    if (error) {
        fs::remove(part_, error);
        throw AppError::file("无法写入 " + target_.string() + ": " + error.message());
    }
    finished_ = true;
    return true;
}

void write_snapshot(const Database& db, const fs::path& target) {
    Snapshot snapshot(db, target);
    // -1 asks for every page at once, so the loop repeats only on BUSY or LOCKED; a throw leaves
    // the Snapshot destructor to delete the part file.
    while (!snapshot.step(-1)) {
    }
}

// --- Restore -------------------------------------------------------------------------

void check_restorable(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) throw AppError::file("找不到文件 " + file.string());
    sqlite::Connection conn = open_file(file, SQLITE_OPEN_READONLY);
    sqlite3* db = conn.get();
    sqlite3_stmt* raw = nullptr;
    // A sound file gives a single row reading "ok"; only the first row is read.
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &raw, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    }
    sqlite3_finalize(raw);
    // Extended result codes are on, so only the low byte is compared.
    if ((rc & 0xff) == SQLITE_NOTADB) throw AppError::file("不是数据库文件: " + file.string());
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc == SQLITE_ROW && verdict != "ok"))
        throw AppError::file("备份文件已损坏（完整性检查未通过）: " + file.string());
    if (rc != SQLITE_ROW) throw AppError::file("无法读取 " + file.string() + ": " + sqlite3_errmsg(db));
    std::set<std::string> present;
    sqlite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.step()) present.insert(tables.text(0));
    for (const char* table : kTables)
        if (!present.contains(table))
            throw AppError::file("不是 Kestrova 的数据文件（缺少数据表 " + std::string(table) + "）");
    sqlite::Statement key(db, "SELECT COUNT(*) FROM master_key WHERE id = 1");
    if (!key.step() || key.integer(0) == 0) throw AppError::file("备份文件中没有主密码，无法恢复");
}

void restore_into(Database& db, const fs::path& file) {
    sqlite::Connection source = open_file(file, SQLITE_OPEN_READONLY);
    db.with_connection([&](sqlite3* dest) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source.get(), "main");
        if (!backup) throw AppError::file("无法开始恢复: " + std::string(sqlite3_errmsg(dest)));
        const int step = sqlite3_backup_step(backup, -1);
        // finish runs before any check so that the handle is always released.
        const int finish = sqlite3_backup_finish(backup);
        // A WAL database cannot take pages of another size.
        if (step == SQLITE_READONLY) throw AppError::file("备份文件的页大小与当前数据库不同，无法恢复");
        if (step != SQLITE_DONE || finish != SQLITE_OK)
            throw AppError::file("恢复失败: " + std::string(sqlite3_errstr(step != SQLITE_DONE ? step : finish)));
    });
}

// --- Automatic backups ------------------------------------------------------------------

fs::path database_file(const Database& db) {
    fs::path path;
    db.with_connection([&path](sqlite3* conn) {
        const char* name = sqlite3_db_filename(conn, "main");
        // SQLite names an in-memory database with an empty string; null is mapped the same way,
        // and callers read an empty path as having no backups folder.
        path = name ? name : "";
    });
    return path;
}

fs::path backups_folder(const Database& db) {
    const fs::path file = database_file(db);
    return file.empty() ? fs::path() : file.parent_path() / "backups";
}

std::vector<BackupFile> list_backup_files(const fs::path& folder) {
    std::vector<BackupFile> out;
    if (folder.empty()) return out;
    std::error_code error;
    // Iteration stops at the first error, a missing folder included, so the list can be short or
    // empty, but this never throws.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        BackupFile file;
        if (!it->is_regular_file(error) || !parse_name(it->path().filename().string(), file)) continue;
        file.path = it->path();
        file.size = static_cast<std::int64_t>(it->file_size(error));
        out.push_back(std::move(file));
    }
    // The names sort by time; a "-N" suffix marks a later backup within the same second.
    std::ranges::sort(out, [](const BackupFile& a, const BackupFile& b) {
        const std::string an = a.path.filename().string(), bn = b.path.filename().string();
        // The first 24 characters are the prefix and the stamp. For equal stamps the longer name
        // comes first, so "-10" precedes "-2" and both precede the plain name; other names sort
        // descending, which is newest first because the digits have fixed width.
        return an.size() != bn.size() && an.compare(0, 24, bn, 0, 24) == 0 ? an.size() > bn.size() : an > bn;
    });
    return out;
}

fs::path take_automatic_backup(const Database& db, const fs::path& folder, TimePoint now) {
    if (folder.empty()) throw AppError::file("内存中的数据库没有备份文件夹");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw AppError::file("无法创建备份文件夹 " + folder.string() + ": " + error.message());
    fs::permissions(folder, fs::perms::owner_all, error);
    const std::string stamp = stamp_of(now);
    fs::path target = folder / (kPrefix + stamp + kSuffix);
    // A second backup within the same second becomes -2, a third -3, and so on until a name is
    // free.
    for (int n = 2; fs::exists(target, error); ++n)
        target = folder / (kPrefix + stamp + "-" + std::to_string(n) + kSuffix);
    write_snapshot(db, target);
    return target;
}

bool take_daily_backup(const Database& db, const fs::path& folder, TimePoint now) {
    if (folder.empty()) return false;
    const std::tm tm = local_tm(now);
    // today comes from the local calendar, which stamp_of also uses to name files, so it compares
    // directly with each parsed day.
    const std::int64_t today =
        days_from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
    const auto files = list_backup_files(folder);
    if (std::ranges::any_of(files, [today](const BackupFile& f) { return f.day == today; })) return false;
    take_automatic_backup(db, folder, now);
    prune_backups(folder);
    return true;
}

void prune_backups(const fs::path& folder) {
    const auto files = list_backup_files(folder);
    std::set<std::int64_t> days, weeks;
    for (const BackupFile& f : files) {
        // files is newest first and a repeated day does not grow the set, so this collects the 7
        // newest distinct days.
        if (days.size() < kKeepDays) days.insert(f.day);
    }
    std::vector<bool> keep(files.size(), false);
    // Example: one backup a day on days 1 to 30 keeps days 24 to 30, plus days 17 and 10 as the
    // newest of weeks 2 and 1 (weeks 4 and 3 are already covered by days 30 and 24); 9 files stay
    // and 21 go.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (days.contains(files[i].day)) keep[i] = true;
        const std::int64_t week = week_of(files[i].day);
        // Newest first: the first file seen of a week is its newest.
        if (!weeks.contains(week) && weeks.size() < kKeepWeeks) {
            weeks.insert(week);
            keep[i] = true;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ignored;
        // A file that cannot be deleted is left in place, and the rest are still tried.
        if (!keep[i]) fs::remove(files[i].path, ignored);
    }
}

void delete_backup_files(const fs::path& folder) {
    for (const BackupFile& f : list_backup_files(folder)) {
        std::error_code error;
        // Unlike pruning, the first failed removal throws, and the later files stay.
        fs::remove(f.path, error);
        if (error) throw AppError::file("无法删除 " + f.path.string() + ": " + error.message());
    }
}

}  // namespace kestrova::backup
