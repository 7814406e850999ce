/*
 * Implements the backup, CSV export and CSV import commands as Task objects, each of which does a
 * bounded amount of work per step call. make_task checks that the application is unlocked, decodes
 * the JSON spec and builds one of the three task classes. run_task steps that task to its end in a
 * single call. start_task, step_task and cancel_task instead keep the task in AppState::task, so
 * the page can step it in 100 ms slices and read progress JSON after each one. Dropping a task
 * before it finishes runs its destructor, which is how an unfinished export removes its part file.
 */
#include "commands/backup.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "commands/commands.hpp"
#include "db/backup.hpp"
#include "db/csv.hpp"
#include "db/csv_transfer.hpp"
#include "errors/errors.hpp"
#include "models/format.hpp"

namespace kestrova {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Time budget that step_task gives a task per call; tasks check it only between units of work, so
// a slice can overrun by one unit.
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr int kBackupPagesPerStep = 1024;
// Rows asked of csv::append_rows per call; a batch shorter than this is what ends the export.
constexpr std::int64_t kExportRowsPerStep = 5000;
// Import read block of 1 MiB; a read shorter than this marks the end of the file.
constexpr std::size_t kReadBlock = 1 << 20;
// Only the first 20 non-blank records after the header are echoed in the preview, whether valid or
// not.
constexpr std::size_t kPreviewRows = 20;
// Caps the listed invalid lines only; invalid_count_ keeps counting past it.
constexpr std::size_t kListedInvalidRows = 1000;

// Throws DecodeError for a spec that is not an object, for an absent key and for a non-string
// value, so a malformed spec fails before any task is built.
std::string string_field(const Json& spec, const char* key) {
    if (!spec.is_object()) throw DecodeError("expected an object");
    const auto it = spec.find(key);
    if (it == spec.end()) throw DecodeError("missing field `" + std::string(key) + "`");
    if (!it->is_string()) throw DecodeError("invalid type for field `" + std::string(key) + "`, expected a string");
    return it->get<std::string>();
}

// An empty path string is reported as an AppError (no file chosen) rather than a DecodeError.
fs::path chosen_path(const Json& spec) {
    const std::string path = string_field(spec, "path");
    if (path.empty()) throw AppError::file("未选择文件");
    return fs::path(path);
}

csv::Kind kind_of(const Json& spec) {
    const std::string name = string_field(spec, "kind");
    const auto kind = csv::kind_named(name);
    if (!kind) throw AppError::file("未知的数据类型: " + name);
    return *kind;
}

// Compact JSON text; invalid UTF-8 in strings is replaced instead of making dump throw.
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool past(SteadyClock::time_point deadline) {
    return SteadyClock::now() >= deadline;
}

struct FileCloser {
    // Closing a file being dropped: a failure has nothing left to report to.
    void operator()(std::FILE* f) const noexcept { (void)std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads the current errno, so it must be called right after the failing C call, before anything
// else can change errno.
std::string errno_text() {
    return std::generic_category().message(errno);
}

// --- Backup ----------------------------------------------------------------------------

class BackupTask final : public Task {
public:
    BackupTask(const Database& db, fs::path target) : snapshot_(db, std::move(target)) {}

    // Runs snapshot steps of kBackupPagesPerStep pages and checks the deadline only after a step
    // that did not finish, so every call makes progress even with a zero budget.
    bool step(std::chrono::milliseconds budget) override {
        const auto deadline = SteadyClock::now() + budget;
        while (!snapshot_.step(kBackupPagesPerStep))
            if (past(deadline)) return false;
        return true;
    }
    std::int64_t done() const override { return snapshot_.pages_done(); }
    std::int64_t total() const override { return snapshot_.pages_total(); }
    const char* stage() const override { return "copying"; }
    // A backup has no result payload; progress embeds this JSON null.
    std::string result() const override { return "null"; }

private:
    backup::Snapshot snapshot_;
};

// --- CSV export ------------------------------------------------------------------------

// Writes to a part file beside the target that replaces it only when complete.
class ExportTask final : public Task {
public:
    ExportTask(const ExportTask&) = delete;
    ExportTask& operator=(const ExportTask&) = delete;
    ExportTask(ExportTask&&) = delete;
    ExportTask& operator=(ExportTask&&) = delete;
    // The part file is opened before rows are counted, so an unwritable location fails at once;
    // the CSV starts with the byte order mark and then the header line.
    ExportTask(const Database& db, csv::Kind kind, fs::path target)
        : db_(db), kind_(kind), target_(std::move(target)), part_(target_.string() + ".part") {
        file_.reset(std::fopen(part_.c_str(), "wb"));
        if (!file_) throw AppError::file("无法创建文件 " + target_.string() + ": " + errno_text());
        total_ = csv::count_rows(db_, kind_);
        std::string head(csv::kByteOrderMark);
        csv::append_head(kind_, head);
        write(head);
    }
    // An unfinished export (cancelled, replaced or failed) closes its handle first and then
    // deletes the part file, leaving any existing target untouched; errors from the removal are
    // ignored.
    ~ExportTask() override {
        if (finished_) return;
        file_.reset();
        std::error_code ignored;
        fs::remove(part_, ignored);
    }

    // Appends batches until a short batch marks the end, checking the deadline only after full
    // batches, then syncs, closes and renames. Example: 12,000 rows give batches of 5000, 5000 and
    // 2000, and the 2000 ends the loop.
    bool step(std::chrono::milliseconds budget) override {
        const auto deadline = SteadyClock::now() + budget;
        std::string chunk;
        for (;;) {
            chunk.clear();
            const std::int64_t n = csv::append_rows(db_, kind_, after_, kExportRowsPerStep, chunk);
            write(chunk);
            done_ += n;
            if (n < kExportRowsPerStep) break;
            if (past(deadline)) return false;
        }
        // Flush and fsync come before the rename so the target is replaced only by data that has
        // reached the disk.
        if (std::fflush(file_.get()) != 0 || fsync(fileno(file_.get())) != 0) fail();
        // release hands the handle over so that FileCloser does not close it a second time; a
        // failed close still throws.
        if (std::fclose(file_.release()) != 0) fail();
        std::error_code error;
        fs::rename(part_, target_, error);
        if (error) throw AppError::file("无法写入 " + target_.string() + ": " + error.message());
        // Set only after the rename, so a throw anywhere above leaves the destructor to delete the
        // part file.
        finished_ = true;
        return true;
    }
    // total_ is counted at construction, so rows added since then can push done_ past it; done is
    // capped and total is raised to match. Example: total_ 100 and done_ 120 report done 100 of
    // total 120.
    std::int64_t done() const override { return std::min(done_, total_); }
    std::int64_t total() const override { return std::max(total_, done_); }
    const char* stage() const override { return "exporting"; }
    // Reports the rows actually written, which can differ from the count taken at the start.
    std::string result() const override { return "{\"rows\":" + std::to_string(done_) + "}"; }

private:
    // A short fwrite is a failure, and fail reads errno at once.
    void write(const std::string& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) fail();
    }
    [[noreturn]] void fail() const { throw AppError::file("写入 " + target_.string() + " 失败: " + errno_text()); }

    const Database& db_;
    csv::Kind kind_;
    fs::path target_, part_;
    File file_;
    std::int64_t total_ = 0, done_ = 0, after_ = 0;
    bool finished_ = false;
};

// --- CSV preview and import --------------------------------------------------------------

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// An empty cell reads as 0.
std::optional<double> read_number(std::string_view cell) {
    // Spaces and tabs around the number are ignored, and a leading '+' is dropped because
    // from_chars does not accept one. Example: " +12.5 " reads as 12.5.
    cell = trimmed(cell);
    if (cell.empty()) return 0.0;
    if (cell.front() == '+') cell.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // Trailing text, an out-of-range value such as "1e400", and infinities or NaN all give
    // nullopt; negative values pass here and are refused by check.
    if (error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads a CSV file of products, suppliers or customers, checks every record, and
// either answers a preview or writes the valid records in one transaction.
class ImportTask final : public Task {
public:
    // Rejects kinds that cannot be imported, records the file size for progress and opens the
    // file. It seeds names_ with the names already stored so that existing_ also counts matches
    // against the database.
    ImportTask(AppState& state, csv::Kind kind, fs::path path, bool write, bool update_existing)
        : state_(state),
          kind_(kind),
          columns_(csv::columns(kind)),
          path_(std::move(path)),
          write_(write),
          update_existing_(update_existing) {
        if (!csv::importable(kind)) throw AppError::file("只能导入商品、供应商或客户");
        std::error_code error;
        size_ = static_cast<std::int64_t>(fs::file_size(path_, error));
        if (error) throw AppError::file("无法读取 " + path_.string() + ": " + error.message());
        file_.reset(std::fopen(path_.c_str(), "rb"));
        if (!file_) throw AppError::file("无法读取 " + path_.string() + ": " + errno_text());
        for (const auto& [name, id] : csv::stored_names(state_.db, kind_)) names_.insert(name);
        present_.assign(columns_.size(), false);
    }

    // Reading can take any number of calls. When write_ is set, the call that finishes reading
    // returns false and the next call does the single write_import; a preview finishes on the call
    // that ends the reading.
    bool step(std::chrono::milliseconds budget) override {
        const auto deadline = SteadyClock::now() + budget;
        if (reading_) {
            if (!read_until(deadline)) return false;
            reading_ = false;
            file_.reset();
            // A file that yields no record at all, not even a header, is refused here.
            if (!head_seen_) throw AppError::file("文件是空的: " + path_.string());
            // The write is a step of its own, so that the page can say so first.
            if (write_) return false;
        }
        if (write_) {
            // The default unit is read from the settings at write time and passed to write_import,
            // together with the columns the file had.
            const std::string unit = get_settings(state_).default_unit;
            counts_ = csv::write_import(state_.db, kind_, present_, rows_, update_existing_, unit);
        }
        return true;
    }
    // The file can grow after its size was taken, so the bytes read are capped at size_.
    std::int64_t done() const override { return std::min(read_, size_); }
    std::int64_t total() const override { return size_; }
    const char* stage() const override { return reading_ ? "reading" : "writing"; }

private:
    // Reads and parses blocks of the file until its end (true) or the deadline (false).
    bool read_until(SteadyClock::time_point deadline) {
        // The block buffer is reused for every read; records collects the complete records each
        // block yields.
        std::string block(kReadBlock, '\0');
        std::vector<csv::Record> records;
        for (;;) {
            const std::size_t n = std::fread(block.data(), 1, block.size(), file_.get());
            // A short read means either end of file or an error; ferror tells the two apart.
            if (n < block.size() && std::ferror(file_.get()))
                throw AppError::file("读取 " + path_.string() + " 失败: " + errno_text());
            read_ += static_cast<std::int64_t>(n);
            records.clear();
            if (n > 0) reader_.feed(std::string_view(block.data(), n), records);
            // A short read means end of file, so finish is called to hand over whatever the reader
            // still holds. A file of exactly 1 MiB ends on a second read of 0 bytes.
            if (n < block.size()) reader_.finish(records);
            for (csv::Record& r : records) take(std::move(r));
            if (n < block.size()) return true;
            if (past(deadline)) return false;
        }
    }

public:
    // With write_ set, the result is the counts from write_import plus the invalid count.
    // Otherwise it is the preview: each file column with the field it maps to or null, the record
    // totals, the capped invalid list and the preview rows.
    std::string result() const override {
        if (write_) {
            return dump(Json{{"inserted", counts_.inserted},
                             {"updated", counts_.updated},
                             {"skipped", counts_.skipped},
                             {"invalid", invalid_count_}});
        }
        Json columns = Json::array();
        for (std::size_t i = 0; i < heads_.size(); ++i)
            columns.push_back({{"head", heads_[i]},
                               {"field", field_of_[i] < 0 ? Json(nullptr) : Json(columns_[field_of_[i]].field)}});
        return dump(Json{{"columns", columns},
                         {"rows", records_},
                         {"valid", static_cast<std::int64_t>(rows_.size())},
                         {"existing", existing_},
                         {"invalid_count", invalid_count_},
                         {"invalid", invalid_},
                         {"preview", preview_}});
    }

private:
    void take(csv::Record record) {
        // The first record is the header; every record after it is data.
        if (!head_seen_) return take_head(record);
        bool blank = true;
        for (const std::string& f : record.fields) blank = blank && trimmed(f).empty();
        // Records whose cells are all spaces or tabs are skipped without being counted or shown in
        // the preview.
        if (blank) return;
        ++records_;
        const std::string reason = check(record);
        if (preview_.size() < kPreviewRows) {
            Json cells = Json::array();
            for (const std::string& f : record.fields) cells.push_back(csv::unprotect_cell(f));
            preview_.push_back(
                {{"line", record.line}, {"cells", cells}, {"reason", reason.empty() ? Json(nullptr) : Json(reason)}});
        }
        if (!reason.empty()) {
            ++invalid_count_;
            if (invalid_.size() < kListedInvalidRows) invalid_.push_back({{"line", record.line}, {"reason", reason}});
        }
    }

    // All header cells are checked for UTF-8 first. Each file column then maps to the first
    // importable column, not yet taken, whose head, field or alias equals its trimmed text. A
    // repeated header maps only once; the second copy gets -1 and is ignored.
    void take_head(const csv::Record& record) {
        head_seen_ = true;
        for (const std::string& f : record.fields)
            if (find_invalid_utf8(f))
                throw AppError::file("文件不是 UTF-8 编码，请在表格程序中另存为「CSV UTF-8」后再导入");
        for (const std::string& f : record.fields) {
            const std::string_view head = trimmed(f);
            int found = -1;
            for (std::size_t i = 0; i < columns_.size() && found < 0; ++i) {
                const csv::Column& c = columns_[i];
                if (c.imported && !present_[i] && (head == c.head || head == c.field || (c.alias && head == c.alias)))
                    found = static_cast<int>(i);
            }
            if (found >= 0) present_[static_cast<std::size_t>(found)] = true;
            heads_.emplace_back(head);
            field_of_.push_back(found);
        }
        // Column 0 is the name column and must be present, since check reads the name from
        // row.text[0].
        if (!present_[0])
            throw AppError::file(std::string("第 1 行应是列名，但没有「") + columns_[0].head + "」列（或 name 列）");
    }

    // Returns the reason the record cannot be imported, or "" and keeps it.
    std::string check(const csv::Record& record) {
        // Row cells are indexed by columns_, not by file column, so columns the file lacks stay
        // empty or 0.
        csv::ImportRow row;
        row.text.resize(columns_.size());
        row.number.resize(columns_.size());
        for (std::size_t k = 0; k < field_of_.size(); ++k) {
            if (field_of_[k] < 0) continue;
            const auto i = static_cast<std::size_t>(field_of_[k]);
            // A record shorter than the header gives empty cells for its missing columns, and
            // those read as 0 in number columns.
            const std::string cell = k < record.fields.size() ? record.fields[k] : std::string();
            if (find_invalid_utf8(cell)) return std::string("「") + columns_[i].head + "」不是 UTF-8 文本";
            if (!columns_[i].number) {
                row.text[i] = csv::unprotect_cell(cell);
                continue;
            }
            // Example: "-3" parses but fails the negative check, "abc" fails to parse, and an
            // empty cell becomes 0.
            const auto value = read_number(cell);
            if (!value) return std::string("「") + columns_[i].head + "」不是数字: " + cell;
            if (*value < 0) return std::string("「") + columns_[i].head + "」不能为负数: " + cell;
            if (!within_bounds(*value))
                return std::string("「") + columns_[i].head + "」超出范围（最大 1e15）: " + cell;
            row.number[i] = *value;
        }
        // A row without a name is invalid even when every other cell is fine.
        if (trimmed(row.text[0]).empty()) return "缺少名称";
        // names_ holds the stored names plus the names seen earlier in the file, so a repeated
        // name counts toward existing_. The row is still kept for write_import, which is told
        // whether to update existing rows.
        if (!names_.insert(row.text[0]).second) ++existing_;
        rows_.push_back(std::move(row));
        return {};
    }

    AppState& state_;
    csv::Kind kind_;
    std::span<const csv::Column> columns_;
    fs::path path_;
    bool write_, update_existing_;
    File file_;
    csv::Reader reader_;
    std::int64_t size_ = 0, read_ = 0;
    bool reading_ = true, head_seen_ = false;

    std::vector<std::string> heads_;
    std::vector<int> field_of_;  // per file column: the index into columns_, or -1
    std::vector<bool> present_;  // per record column: found in the file
    std::unordered_set<std::string> names_;
    std::vector<csv::ImportRow> rows_;
    std::int64_t records_ = 0, existing_ = 0, invalid_count_ = 0;
    Json invalid_ = Json::array(), preview_ = Json::array();
    csv::ImportCounts counts_;
};

// Built by hand: result() is already JSON text and is inserted as it is, and each stage() shown
// returns a fixed word that needs no escaping.
std::string progress(const Task& task, bool finished) {
    std::string out = R"({"stage":")" + std::string(task.stage()) + R"(","done":)" + std::to_string(task.done()) +
                      ",\"total\":" + std::to_string(task.total()) + ",\"finished\":" + (finished ? "true" : "false") +
                      ",\"result\":" + (finished ? task.result() : "null") + "}";
    return out;
}

}  // namespace

// get_data_key is called only so that it throws while locked, before any file is opened or
// created.
std::unique_ptr<Task> make_task(AppState& state, const Json& spec) {
    get_data_key(state);
    const std::string type = string_field(spec, "type");
    if (type == "backup") return std::make_unique<BackupTask>(state.db, chosen_path(spec));
    if (type == "export_csv") return std::make_unique<ExportTask>(state.db, kind_of(spec), chosen_path(spec));
    if (type == "preview_csv_import")
        return std::make_unique<ImportTask>(state, kind_of(spec), chosen_path(spec), false, false);
    if (type == "import_csv") {
        const std::string on_existing = string_field(spec, "on_existing");
        if (on_existing != "skip" && on_existing != "update")
            throw DecodeError(R"(invalid value for field `on_existing`: expected "skip" or "update")");
        return std::make_unique<ImportTask>(state, kind_of(spec), chosen_path(spec), true, on_existing == "update");
    }
    throw DecodeError("unknown task type `" + type + "`");
}

// Each step gets a one-hour budget, and the loop repeats until the task reports that it has
// finished.
std::string run_task(AppState& state, const Json& spec) {
    const auto task = make_task(state, spec);
    while (!task->step(std::chrono::hours(1))) {
    }
    return task->result();
}

std::string start_task(AppState& state, const Json& spec) {
    // The old task is dropped before the new one is built. An export to the same target reopens
    // the same part file, so destroying the old task afterwards would delete the new task's file.
    state.task.reset();
    state.task = make_task(state, spec);
    return progress(*state.task, false);
}

std::string step_task(AppState& state) {
    if (!state.task) throw AppError::file("没有正在进行的任务");
    try {
        // Checked on every slice, so locking the application stops the task at its next step.
        get_data_key(state);
        const bool finished = state.task->step(kSlice);
        // Progress is read before the reset, because a finished task's result is taken from the
        // task itself.
        std::string answer = progress(*state.task, finished);
        if (finished) state.task.reset();
        return answer;
    } catch (...) {
        // Any failure drops the task, so its destructor cleans up and a later step_task reports
        // that there is no task.
        state.task.reset();
        throw;
    }
}

void cancel_task(AppState& state) {
    state.task.reset();
}

std::string list_backups(AppState& state) {
    get_data_key(state);
    Json out = Json::array();
    for (const backup::BackupFile& f : backup::list_backup_files(backup::backups_folder(state.db)))
        out.push_back({{"path", f.path.string()}, {"created_at", f.created_at}, {"size", f.size}});
    return dump(out);
}

void restore_database(AppState& state, const std::string& path) {
    get_data_key(state);
    if (path.empty()) throw AppError::file("未选择文件");
    const fs::path file(path);
    std::error_code error;
    // With an error_code, equivalent returns false when it cannot compare, for example for a
    // missing file; check_restorable then judges the file.
    if (fs::equivalent(file, backup::database_file(state.db), error))
        throw AppError::file("这是当前正在使用的数据文件，不能从它恢复");
    backup::check_restorable(file);
    // Any running task is dropped before the database under it is replaced.
    state.task.reset();
    const fs::path folder = backup::backups_folder(state.db);
    // The current books are backed up before restore_into overwrites them.
    backup::take_automatic_backup(state.db, folder, state.clock());
    backup::restore_into(state.db, file);
    state.db.apply_schema();
    // The restored data opens with its own master password, so the key held for the old data is
    // dropped.
    lock(state);
    try {
        // A pruning failure is only logged, because the restore has already taken place and must
        // not be reported as failed.
        backup::prune_backups(folder);
    } catch (const std::exception& e) {
        std::cerr << "清理自动备份失败: " << e.what() << std::endl;
    }
}

void delete_backups(AppState& state) {
    get_data_key(state);
    backup::delete_backup_files(backup::backups_folder(state.db));
}

// Unlike the other commands, this one does not check the lock; any std::exception is logged and
// reported as false.
bool take_daily_backup(AppState& state, std::chrono::system_clock::time_point now) noexcept {
    try {
        return backup::take_daily_backup(state.db, backup::backups_folder(state.db), now);
    } catch (const std::exception& e) {
        std::cerr << "自动备份失败: " << e.what() << std::endl;
    }
    return false;
}

}  // namespace kestrova
