/*
 * Runs each backend test against a real database file in its own temporary directory, through an
 * AppState whose clock reads a time point shared with the fixture. The JSON helpers send commands
 * through dispatch and record a gtest failure when a call does not succeed or fail as expected.
 * restart builds a new AppState on the same file and the same shared time point, so stored data
 * and the set time both survive it. The sql helpers open a separate short-lived SQLite connection
 * on each call, for reading or altering rows directly.
 */
#include "support.hpp"

#include <ctime>
#include <stdexcept>

#include "crypto/secret.hpp"

namespace kestrova::test {

TempDir::TempDir() {
    path_ = std::filesystem::temp_directory_path() / ("kestrova-test-" + new_uuid_v4());
    // This overload throws if the directory cannot be made, so a fixture never starts without one.
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails or the directory
    // is already gone.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TimePoint utc(const std::string& text) {
    std::tm tm{};
    if (strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm) == nullptr) throw std::invalid_argument("not a time: " + text);
    // timegm reads the fields as UTC, where mktime would apply the machine's zone, so "1970-01-01
    // 00:00:10" gives time_t 10 on any host.
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

namespace {

Clock clock_of(const std::shared_ptr<TimePoint>& now) {
    // Copying the shared_ptr keeps the time point alive as long as the clock and lets the clock
    // see every later set_now.
    return [now] { return *now; };
}

}  // namespace

// dir_ is declared before db_path_, so it is already built when its path is read here; swapping
// the declarations would read an unbuilt member.
BackendTest::BackendTest() : db_path_((dir_.path() / "tarnwick.db").string()) {
    state_ = std::make_unique<AppState>(Database::open(db_path_), clock_of(now_));
}

CommandAnswer BackendTest::call_raw(const std::string& name, const std::string& args) {
    return dispatch(*state_, name, args);
}

Json BackendTest::ok(const std::string& name, const Json& args) {
    const CommandAnswer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << " failed: " << a.body;
    // EXPECT lets the test go on; on failure a null Json is returned instead of parsing the error
    // text as JSON.
    return a.ok ? Json::parse(a.body) : Json();
}

std::string BackendTest::err(const std::string& name, const Json& args) {
    const CommandAnswer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " succeeded: " << a.body;
    return a.body;
}

void BackendTest::setup(const std::string& password) {
    ok("setup_master_password", {{"password", password}});
}

void BackendTest::restart() {
    // Resetting first closes the old AppState before the file is opened again; otherwise both
    // would hold it while the new one is built.
    state_.reset();
    state_ = std::make_unique<AppState>(Database::open(db_path_), clock_of(now_));
}

namespace {

struct Connection {
    explicit Connection(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        // Lets this second connection wait up to 5000 ms for locks held by the AppState's
        // connection instead of failing with SQLITE_BUSY at once.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

}  // namespace

void BackendTest::sql(const std::string& statement) {
    Connection c(db_path_);
    char* message = nullptr;
    if (sqlite3_exec(c.db, statement.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "?";
        sqlite3_free(message);
        // FAIL returns from sql only; the calling test keeps running.
        FAIL() << statement << ": " << text;
    }
}

std::string BackendTest::sql_text(const std::string& query) {
    Connection c(db_path_);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(c.db, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // ADD_FAILURE is used because FAIL cannot return a value; the empty result then makes
        // sql_int throw from stoll.
        ADD_FAILURE() << query << ": " << sqlite3_errmsg(c.db);
        return {};
    }
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // SQLite converts a numeric column to its text form, so integer counts come back as digits
        // for sql_int.
        const auto* text = sqlite3_column_text(stmt, 0);
        out = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(stmt);
    return out;
}

std::int64_t BackendTest::sql_int(const std::string& query) {
    // Throws std::invalid_argument on "" (no row) or "NULL"; "42" gives 42.
    return std::stoll(sql_text(query));
}

Json BackendTest::product(const std::string& name, double stock, double buy_price, double min_stock) {
    return ok("create_product", {{"product",
                                  {{"name", name},
                                   {"category", ""},
                                   {"unit", "个"},
                                   {"buy_price", buy_price},
                                   {"sell_price", 0},
                                   {"stock", stock},
                                   {"min_stock", min_stock},
                                   {"notes", ""}}}});
}

Json BackendTest::stock_in(const std::string& product_id, double quantity, double unit_price,
                           const std::string& supplier_id) {
    return ok("create_stock_in", {{"record",
                                   {{"product_id", product_id},
                                    {"supplier_id", supplier_id},
                                    {"quantity", quantity},
                                    {"unit_price", unit_price},
                                    {"notes", ""}}}});
}

Json BackendTest::stock_out(const std::string& product_id, double quantity, double unit_price,
                            const std::string& customer_id) {
    return ok("create_stock_out", {{"record",
                                    {{"product_id", product_id},
                                     {"customer_id", customer_id},
                                     {"quantity", quantity},
                                     {"unit_price", unit_price},
                                     {"notes", ""}}}});
}

}  // namespace kestrova::test
