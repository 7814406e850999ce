/*
 * Thin RAII wrappers over the SQLite C API that turn every failing result code into
 * AppError::database. Statement prepares on construction, binds by 1-based index, steps row by row
 * and reads columns with strict type checks. reset lets one prepared statement run again with new
 * bindings. Transaction starts an immediate transaction and rolls it back on destruction unless
 * commit succeeded first.
 */
#include "db/sqlite.hpp"

#include "models/format.hpp"

namespace kestrova::sqlite {

void check(sqlite3* db, int rc) {
    // SQLITE_ROW and SQLITE_DONE are normal results of step, not errors.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    // The connection's message is more specific, so the generic text for the code is used only
    // when there is no connection.
    throw AppError::database(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void execute_batch(sqlite3* db, const char* sql) {
    // sqlite3_exec reads and discards any result rows (e.g. the journal_mode pragma's).
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw AppError::database(std::move(text));
    }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed explicitly, so the string_view need not be null-terminated.
    check(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr));
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may end right after bind.
    check(db_, sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(db_, sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    check(db_, rc);
    // Returns true on a row and false once the statement is done; any other code has already
    // thrown in check.
    return rc == SQLITE_ROW;
}

std::int64_t Statement::execute() {
    while (step()) {
    }
    // Steps to completion, then reports the rows changed by the most recent INSERT, UPDATE or
    // DELETE on the connection.
    return sqlite3_changes64(db_);
}

Statement& Statement::reset() {
    sqlite3_reset(stmt_);
    return *this;
}

void Statement::invalid_type(int column) const {
    // The array is indexed by SQLite's fundamental type codes 1 through 5, and slot 0 is filler.
    static constexpr const char* names[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
    const int type = sqlite3_column_type(stmt_, column);
    const char* name = sqlite3_column_name(stmt_, column);
    throw AppError::database("Invalid column type " + std::string(names[type]) +
                             " at index: " + std::to_string(column) + ", name: " + (name ? name : ""));
}

std::string Statement::text(int column) const {
    // A NULL value counts as a type mismatch, so nullable columns must be wrapped in COALESCE to
    // '' in the SQL.
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) invalid_type(column);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    std::string out(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    if (const auto at = find_invalid_utf8(out)) {
        const char* name = sqlite3_column_name(stmt_, column);
        throw AppError::database("Invalid UTF-8 at byte " + std::to_string(*at) +
                                 " of column index: " + std::to_string(column) + ", name: " + (name ? name : ""));
    }
    return out;
}

double Statement::real(int column) const {
    const int type = sqlite3_column_type(stmt_, column);
    if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, column);
    // Integers are widened here, so COALESCE(SUM(...), 0) over an empty set reads as 0.0.
    if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, column));
    invalid_type(column);
}

std::int64_t Statement::integer(int column) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) invalid_type(column);
    return sqlite3_column_int64(stmt_, column);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Transaction::Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock at BEGIN, so a conflicting writer fails here rather than
    // partway through the work.
    execute_batch(db_, "BEGIN IMMEDIATE");
}

// The moved-from transaction is marked done, so its destructor issues no ROLLBACK.
Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), done_(std::exchange(other.done_, true)) {}

Transaction::~Transaction() {
    rollback();
}

void Transaction::rollback() noexcept {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    done_ = true;
}

void Transaction::commit() {
    execute_batch(db_, "COMMIT");
    // done_ is set only after COMMIT succeeds, so if COMMIT throws, the destructor still rolls
    // back.
    done_ = true;
}

bool has_column(sqlite3* db, const char* table, const char* column) {
    Statement s(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    s.bind(1, table).bind(2, column);
    return s.step();
}

}  // namespace kestrova::sqlite
