// Thin RAII layer over SQLite used by Database. Every SQLite failure becomes
// AppError::Database with SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "errors/errors.hpp"

namespace kestrova::sqlite {

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Throws AppError::Database with the connection's current message unless `rc` is OK.
void check(sqlite3* db, int rc);

// Runs one or more statements separated by semicolons, one after the other.
void execute_batch(sqlite3* db, const char* sql);

// True when `table` has a column named `column` (for columns added to older files).
bool has_column(sqlite3* db, const char* table, const char* column);

// A prepared statement: prepared in the constructor, finalized in the destructor. A
// moved-from statement holds nothing and may only be destroyed or assigned to.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement() { sqlite3_finalize(stmt_); }

    // Parameters are numbered from 1, as in "?1".
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::int64_t value);

    // Advances to the next row; false when the statement has run to completion.
    bool step();
    // Runs a write statement to completion; returns the changed-row count.
    std::int64_t execute();
    // Rewinds the statement so that it can be bound and stepped again.
    Statement& reset();

    // Column readers for the current row; a value of another type, or text that is
    // not valid UTF-8, fails with AppError::Database naming the column.
    std::string text(int column) const;
    double real(int column) const;  // an INTEGER value is read as that number
    std::int64_t integer(int column) const;

private:
    [[noreturn]] void invalid_type(int column) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE in the constructor; then one finish step, commit() or rollback().
// Left unfinished (an exception on the way), the destructor rolls back. A moved-from
// transaction is finished.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    // Throws AppError::Database when the commit fails; the transaction is then still
    // open and the destructor rolls it back.
    void commit();
    // Ends the transaction without its changes. Never throws.
    void rollback() noexcept;

private:
    sqlite3* db_;
    bool done_ = false;
};

}  // namespace kestrova::sqlite
