// Internal to db/: the state behind a Database, shared by the files that implement
// its operations.
#pragma once

#include <sqlite3.h>

#include <mutex>
#include <string>

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "util/clock.hpp"

namespace kestrova {

struct Database::Impl {
    sqlite::Connection conn;
    std::mutex mutex;
    Clock clock = system_clock();

    sqlite3* db() const { return conn.get(); }
    // The clock's time in the stored form.
    std::string now_text() const { return utc_time_text(clock()); }
};

// Adds `change` to one product's stock and refreshes its updated_at; the caller holds
// the lock. A stock that would end below 0 throws AppError::InsufficientStock
// ("库存不足，当前: …, 需出: …"), one past ±1e15 AppError::Serialize, an unknown
// product AppError::Database ("Query returned no rows"). Returns the new stock.
double update_product_stock(sqlite3* db, const std::string& product_id, double change, const std::string& now);

// Adds the SQL functions the list queries use to the connection:
// kestrova_contains(text, needle) is 1 when lower_text(text) contains `needle`.
void register_query_functions(sqlite3* db);

}  // namespace kestrova
