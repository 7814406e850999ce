// Test fixture: a real database file in a fresh temporary directory, driven through
// the command table with JSON in and out, plus a second plain SQLite connection for
// looking at (and tampering with) what is stored.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "commands/app_state.hpp"
#include "lib/command_table.hpp"
#include "models/models.hpp"
#include "util/clock.hpp"

namespace kestrova::test {

inline constexpr const char* kPassword = "correct horse";
// The time the fixture's clock shows until a test sets another (stored form, UTC).
inline constexpr const char* kNow = "2026-03-14 09:26:53";

// "YYYY-MM-DD HH:MM:SS" in UTC as a time point.
TimePoint utc(const std::string& text);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class BackendTest : public ::testing::Test {
protected:
    BackendTest();

    // The raw answer of one call; `args` is JSON text.
    CommandAnswer call_raw(const std::string& name, const std::string& args);
    CommandAnswer call(const std::string& name, const Json& args = Json::object()) {
        return call_raw(name, args.dump());
    }
    // The parsed result of a call that must succeed.
    Json ok(const std::string& name, const Json& args = Json::object());
    // The rejection text of a call that must fail.
    std::string err(const std::string& name, const Json& args = Json::object());

    // Sets the master password (leaves the application unlocked).
    void setup(const std::string& password = kPassword);
    // Drops the AppState and opens the same file again, as a restart does.
    void restart();

    // Sets the time every command reads from now on.
    void set_now(const std::string& utc_text) { *now_ = utc(utc_text); }

    // Runs SQL on a separate connection to the same file.
    void sql(const std::string& statement);
    // The first column of the first row as text ("NULL" for null, "" for no row).
    std::string sql_text(const std::string& query);
    std::int64_t sql_int(const std::string& query);

    // Helpers that build records through the commands.
    Json product(const std::string& name = "商品", double stock = 0, double buy_price = 0, double min_stock = 0);
    Json stock_in(const std::string& product_id, double quantity, double unit_price = 1,
                  const std::string& supplier_id = "");
    Json stock_out(const std::string& product_id, double quantity, double unit_price = 1,
                   const std::string& customer_id = "");

    TempDir dir_;
    std::string db_path_;
    // Shared with the clock handed to the AppState, which may outlive a restart.
    std::shared_ptr<TimePoint> now_ = std::make_shared<TimePoint>(utc(kNow));
    std::unique_ptr<AppState> state_;
};

}  // namespace kestrova::test
