/*
 * Tests the backup and restore commands and the daily automatic backup against a live backend
 * state from BackendTest. The helpers read produced files through a separate read-only SQLite
 * connection, which checks integrity and counts products, read permission bits, and build
 * local-time instants so retention can be simulated day by day. Each test sends commands through
 * the fixture's ok and err and checks both the answers and the files left on disk. The tests
 * assume the state starts unlocked, as their first commands show.
 */
#include "commands/backup.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "db/backup.hpp"
#include "support.hpp"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Opens `path` read-only and answers integrity_check and the number of products.
std::pair<std::string, std::int64_t> inspect(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // An empty check text and a count of -1 stay in place when a query cannot run, so a file that
    // is not the app's database fails the comparisons.
    std::pair<std::string, std::int64_t> out{"", -1};
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        out.first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // sqlite3_finalize accepts a null statement, so this runs whether or not prepare succeeded,
    // and it frees stmt before the pointer is reused.
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM products", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        out.second = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Masking with 0777 drops the file-type bits from st_mode, so a private file compares equal to
    // 0600 and a private folder to 0700; if stat fails, the zeroed struct gives 0.
    return st.st_mode & 0777;
}

// Noon local time of the given date.
std::chrono::system_clock::time_point local_noon(int year, int month, int day) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 2026-03-05 becomes 126, 2 and 5.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // -1 lets mktime decide whether daylight saving applies on that date; noon keeps the instant
    // on the same calendar day even when a zone shift moves it by an hour.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// `t` in local time, as list_backups shows it.
std::string local_text(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // localtime_r fills the caller's tm rather than shared static storage.
    localtime_r(&seconds, &tm);
    // 32 bytes hold the 19-character "YYYY-MM-DD HH:MM:SS" text plus its terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

class BackupTest : public BackendTest {
protected:
    BackupTest() { setup(); }

    // Every file a test writes goes inside dir_, the fixture's own directory.
    fs::path path(const std::string& name) const { return dir_.path() / name; }

    Json product_names() {
        Json names = Json::array();
        for (const Json& p : ok("get_products")) names.push_back(p["name"]);
        // Sorted, so the comparison does not depend on the order get_products answers in.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A second shop with its own master password and one product, backed up to `file`.
    void other_shop_backup(const fs::path& file, const std::string& password) {
        // A separate TempDir and AppState give a second database with its own master key, so
        // restoring its backup brings in books the current password cannot open.
        TempDir other;
        AppState shop(Database::open((other.path() / "tarnwick.db").string()));
        // ASSERT_* returns only from this helper; the calling test goes on, and its later checks
        // fail instead.
        ASSERT_TRUE(dispatch(shop, "setup_master_password", Json{{"password", password}}.dump()).ok);
        ASSERT_TRUE(dispatch(shop, "create_product",
                             Json{{"product",
                                   {{"name", "别家商品"},
                                    {"category", ""},
                                    {"unit", "个"},
                                    {"buy_price", 1},
                                    {"sell_price", 2},
                                    {"stock", 3},
                                    {"min_stock", 0},
                                    {"notes", ""}}}}
                                 .dump())
                        .ok);
        const CommandAnswer a = dispatch(shop, "backup_database", Json{{"path", file.string()}}.dump());
        // The answer body is streamed into the failure message, so a failed backup shows its
        // reason.
        ASSERT_TRUE(a.ok) << a.body;
    }

    // The folder the daily automatic backups go into, which the unlock test checks.
    fs::path backups() const { return dir_.path() / "backups"; }
};

TEST_F(BackupTest, BackupTakenBetweenWritesIsCompleteAndPassesIntegrityCheck) {
    // 400 products with 300-byte names spread the database over many pages, so copying 4 pages per
    // step leaves room for many writes in between.
    for (int i = 0; i < 400; ++i) product("商品" + std::to_string(i) + std::string(300, 'x'));
    const fs::path target = path("snapshot.db");
    // step(n) is called until it answers true; each false answer means the copy is not finished
    // yet.
    backup::Snapshot snapshot(state_->db, target);
    int writes = 0;
    // A few pages at a time, with writes of the open books between the slices.
    while (!snapshot.step(4)) {
        // Each pass adds two products, one plain and one made for the stock-in, so a final count
        // of 400 + 2 * writes shows that every write made during the copy reached the snapshot: 10
        // passes give 420.
        product("写入中" + std::to_string(writes++));
        stock_in(product("入库" + std::to_string(writes))["id"], 2);
    }
    // More than five passes proves that the copy really was interleaved with writes rather than
    // done in one step.
    EXPECT_GT(writes, 5);
    const auto [check, count] = inspect(target);
    EXPECT_EQ(check, "ok");
    EXPECT_EQ(count, 400 + 2 * writes);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

TEST_F(BackupTest, BackupCommandWritesAFileThatRestoresTheSameBooks) {
    product("苹果");
    const fs::path target = path("Kestrova_备份_2026-12-15.db");
    // backup_database answers null on success.
    EXPECT_EQ(ok("backup_database", {{"path", target.string()}}), nullptr);
    EXPECT_EQ(inspect(target), std::make_pair(std::string("ok"), std::int64_t{1}));

    // Stepped by the page: progress up to the whole, then the result.
    const fs::path stepped = path("stepped.db");
    // start_task answers a progress object, and step_task advances it until finished is true.
    Json progress = ok("start_task", {{"task", {{"type", "backup"}, {"path", stepped.string()}}}});
    EXPECT_EQ(progress["finished"], false);
    do progress = ok("step_task");
    while (progress["finished"] == false);
    EXPECT_EQ(progress["stage"], "copying");
    EXPECT_EQ(progress["done"], progress["total"]);
    EXPECT_EQ(progress["result"], nullptr);
    EXPECT_EQ(inspect(stepped).first, "ok");
    // Once finished, the task is gone, so another step_task is an error.
    EXPECT_EQ(err("step_task"), "文件错误: 没有正在进行的任务");
}

TEST_F(BackupTest, BackupFailuresSayWhyAndLeaveNoFile) {
    // rfind(prefix, 0) == 0 checks that the answer starts with the prefix; the rest of the text
    // names the path.
    EXPECT_EQ(err("backup_database", {{"path", path("missing/dir/x.db").string()}}).rfind("文件错误: 无法创建文件 ", 0),
              0u);
    EXPECT_EQ(err("backup_database", {{"path", ""}}), "文件错误: 未选择文件");
    // An existing file is only replaced by a complete copy.
    std::ofstream(path("keep.db")) << "old";
    ok("start_task", {{"task", {{"type", "backup"}, {"path", path("keep.db").string()}}}});
    ok("cancel_task");
    // keep.db still holds its 3 bytes and no .part file is left, so a cancelled copy neither
    // replaced nor truncated the existing file.
    EXPECT_EQ(fs::file_size(path("keep.db")), 3u);
    EXPECT_FALSE(fs::exists(path("keep.db.part")));
}

TEST_F(BackupTest, EveryCommandNeedsTheUnlockedState) {
    const std::string file = path("x.db").string();
    ok("lock");
    const std::vector<std::pair<std::string, Json>> calls = {
        {"backup_database", {{"path", file}}},
        {"list_backups", Json::object()},
        {"restore_database", {{"path", file}}},
        {"delete_backups", Json::object()},
        {"export_csv", {{"kind", "products"}, {"path", file}}},
        {"preview_csv_import", {{"kind", "products"}, {"path", file}}},
        {"import_csv", {{"kind", "products"}, {"path", file}, {"on_existing", "skip"}}},
        {"start_task", {{"task", {{"type", "backup"}, {"path", file}}}}},
    };
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), "应用已锁定") << name;
    // The target must still not exist, so neither backup_database nor start_task wrote anything
    // while the app was locked.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(BackupTest, RestoreOfAnotherShopLocksAndItsOwnPasswordOpensIt) {
    product("本店商品");
    const fs::path file = path("other.db");
    other_shop_backup(file, "另一个密码123");

    // Restoring another shop's file locks the app, because the restored books carry their own
    // master key: the old password is refused and the other shop's opens them.
    EXPECT_EQ(ok("restore_database", {{"path", file.string()}}), nullptr);
    EXPECT_EQ(ok("is_unlocked"), false);
    EXPECT_EQ(err("get_products"), "应用已锁定");
    EXPECT_EQ(err("unlock", {{"password", kPassword}}), "主密码错误");
    ok("unlock", {{"password", "另一个密码123"}});
    EXPECT_EQ(product_names(), Json::array({"别家商品"}));

    // The books before the restore were saved first, and restore back.
    const Json list = ok("list_backups");
    ASSERT_GE(list.size(), 1u);
    bool found = false;
    // A backup holding exactly one product is taken to be the books from before the restore;
    // restoring the last listed entry then brings back the original product under the original
    // password.
    for (const Json& b : list) found = found || inspect(b["path"].get<std::string>()).second == 1;
    EXPECT_TRUE(found);
    ok("restore_database", {{"path", list.back()["path"]}});
    ok("unlock", {{"password", kPassword}});
    EXPECT_EQ(product_names(), Json::array({"本店商品"}));
}

TEST_F(BackupTest, RestoreOfAFileFromBeforeTheCostLedgerBooksItsHistory) {
    // One purchase at 4 and one sale of 2 at 10: cost 8, profit 12.
    const std::string id = product("账本前", 0, 4)["id"];
    stock_in(id, 5, 4);
    stock_out(id, 2, 10);
    const fs::path file = path("old.db");
    ok("backup_database", {{"path", file.string()}});
    {
        // What a file written before the ledger existed looks like.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
        // Dropping the ledger trigger and tables and clearing cost_amount removes every stored
        // cost from the copy.
        ASSERT_EQ(sqlite3_exec(raw,
                               "DROP TRIGGER product_costs_on_create; DROP TABLE cost_ledger; "
                               "DROP TABLE product_costs; UPDATE stock_out SET cost_amount = NULL;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    ok("restore_database", {{"path", file.string()}});
    ok("unlock", {{"password", kPassword}});
    const Json today =
        ok("get_sales_report", {{"report", {{"from", "2000-01-01"}, {"to", "2100-12-31"}, {"group", "month"}}}});
    // Revenue is 2 × 10 = 20, and cost is 2 × 4 = 8, so the restore rebuilt the cost history from
    // the stock records and the profit is 20 − 8 = 12.
    EXPECT_EQ(today["revenue"], 20.0);
    EXPECT_EQ(today["cogs"], 8.0);
    EXPECT_EQ(today["gross_profit"], 12.0);
}

TEST_F(BackupTest, RestoreRefusesABadFileAndChangesNothing) {
    product("本店商品");
    const fs::path good = path("good.db");
    ok("backup_database", {{"path", good.string()}});

    // Damaged: every page after the first (the schema) overwritten.
    const fs::path corrupt = path("corrupt.db");
    fs::copy_file(good, corrupt);
    {
        std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 4096 is where the second page starts when pages are 4096 bytes; the junk runs to
        // the end of the file, so the file size stays the same.
        f.seekp(4096);
        const std::string junk(fs::file_size(corrupt) - 4096, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const fs::path foreign = path("foreign.db");
    {
        sqlite3* db = nullptr;
        sqlite3_open(foreign.c_str(), &db);
        // A valid SQLite file with none of the app's tables.
        sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x');", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const fs::path no_password = path("no_password.db");
    fs::copy_file(good, no_password);
    {
        sqlite3* db = nullptr;
        sqlite3_open(no_password.c_str(), &db);
        // A copy of the books with the master_key rows deleted.
        sqlite3_exec(db, "DELETE FROM master_key;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const fs::path text = path("text.db");
    // Plain text that SQLite cannot open as a database.
    std::ofstream(text) << "这不是数据库";

    const std::vector<std::pair<fs::path, std::string>> cases = {
        {corrupt, "文件错误: 备份文件已损坏"},
        {foreign, "文件错误: 不是 Kestrova 的数据文件（缺少数据表 master_key）"},
        {no_password, "文件错误: 备份文件中没有主密码，无法恢复"},
        {text, "文件错误: 不是数据库文件: "},
        {path("missing.db"), "文件错误: 找不到文件"},
        {fs::path(db_path_), "文件错误: 这是当前正在使用的数据文件，不能从它恢复"},
    };
    for (const auto& [file, text_start] : cases) {
        const std::string answer = err("restore_database", {{"path", file.string()}});
        EXPECT_EQ(answer.rfind(text_start, 0), 0u) << answer;
        // After each refusal the app stays unlocked and keeps the same product, so a failed
        // restore changes nothing.
        EXPECT_EQ(ok("is_unlocked"), true);
        EXPECT_EQ(product_names(), Json::array({"本店商品"}));
    }
    // None of the refused files caused a pre-restore backup to be saved.
    EXPECT_EQ(ok("list_backups").size(), 0u);
}

TEST_F(BackupTest, UnlockTakesOneAutomaticBackupADayInAPrivateFolder) {
    product("苹果");
    ok("lock");
    ok("unlock", {{"password", kPassword}});
    ok("lock");
    // Two unlocks on the same clock day produce a single backup.
    ok("unlock", {{"password", kPassword}});
    const Json list = ok("list_backups");
    ASSERT_EQ(list.size(), 1u);
    const fs::path file = list[0]["path"].get<std::string>();
    EXPECT_EQ(file.parent_path(), backups());
    EXPECT_EQ(list[0]["size"], static_cast<std::int64_t>(fs::file_size(file)));
    // created_at is the test clock's instant kNow, shown in local time.
    EXPECT_EQ(list[0]["created_at"], local_text(utc(kNow)));
    EXPECT_EQ(mode_of(backups()), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(inspect(file), std::make_pair(std::string("ok"), std::int64_t{1}));

    // A day later the first unlock takes the next one.
    ok("lock");
    // The fixed clock moves on to the next day.
    set_now("2026-03-15 09:26:53");
    ok("unlock", {{"password", kPassword}});
    const Json two = ok("list_backups");
    ASSERT_EQ(two.size(), 2u);
    // The newest backup is listed first.
    EXPECT_EQ(two[0]["created_at"], local_text(utc("2026-03-15 09:26:53")));

    EXPECT_EQ(ok("delete_backups"), nullptr);
    EXPECT_EQ(ok("list_backups").size(), 0u);
}

TEST_F(BackupTest, RetentionKeepsSevenDaysAndFourWeeksOverSimulatedDays) {
    // Sixty days from Monday 2026-01-05 to Thursday 2026-03-05, the app opened daily
    // (twice on the first day).
    EXPECT_TRUE(take_daily_backup(*state_, local_noon(2026, 1, 5)));
    // A second start five hours later on the same day takes no backup, so the answer is false.
    EXPECT_FALSE(take_daily_backup(*state_, local_noon(2026, 1, 5) + std::chrono::hours(5)));
    // The day number counts from 1 January: 6 to 31 are January, 32 to 59 are February (28 days in
    // 2026) and 60 to 64 are 1 to 5 March, so day 40 becomes 2026-02-09.
    for (int day = 6; day <= 31 + 28 + 5; ++day) {
        const int month = day <= 31 ? 1 : day <= 59 ? 2 : 3;
        const int mday = day <= 31 ? day : day <= 59 ? day - 31 : day - 59;
        EXPECT_TRUE(take_daily_backup(*state_, local_noon(2026, month, mday)));
    }
    std::vector<std::string> kept;
    // substr(0, 10) keeps only the YYYY-MM-DD part of created_at.
    for (const Json& b : ok("list_backups")) kept.push_back(b["created_at"].get<std::string>().substr(0, 10));
    // The 7 newest days, and the newest of each of the 4 newest weeks (Monday to
    // Sunday): Mar 5, Mar 1, Feb 22 and Feb 15.
    EXPECT_EQ(kept, (std::vector<std::string>{"2026-03-05", "2026-03-04", "2026-03-03", "2026-03-02", "2026-03-01",
                                              "2026-02-28", "2026-02-27", "2026-02-22", "2026-02-15"}));

    // After a pause of three weeks, the days that count are the days with a backup.
    EXPECT_TRUE(take_daily_backup(*state_, local_noon(2026, 3, 26)));
    kept.clear();
    for (const Json& b : ok("list_backups")) kept.push_back(b["created_at"].get<std::string>().substr(0, 10));
    // With 26 March added, the seven newest backup days run back to 28 February, and the newest
    // backups of the four newest weeks that have one are 26 Mar, 5 Mar, 1 Mar and 22 Feb; 27 Feb
    // and 15 Feb drop out.
    EXPECT_EQ(kept, (std::vector<std::string>{"2026-03-26", "2026-03-05", "2026-03-04", "2026-03-03", "2026-03-02",
                                              "2026-03-01", "2026-02-28", "2026-02-22"}));
}

}  // namespace
}  // namespace kestrova::test
