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

// Adds the SQL functions the list queries use to the connection:
// kestrova_contains(text, needle) is 1 when lower_text(text) contains `needle`.
void register_query_functions(sqlite3* db);

}  // namespace kestrova
