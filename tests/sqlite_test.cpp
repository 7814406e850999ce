// The RAII layer over SQLite: statements and transactions, moved, committed and rolled
// back, on a real database file.
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "errors/errors.hpp"
#include "support.hpp"

namespace kestrova::sqlite {
namespace {

class SqliteTest : public ::testing::Test {
protected:
    // conn_ takes the handle before check, because sqlite3_open can hand back a handle even when
    // it fails, and that handle must still be closed.
    SqliteTest() {
        sqlite3* db = nullptr;
        const std::string path = (dir_.path() / "t.db").string();
        const int rc = sqlite3_open(path.c_str(), &db);
        conn_.reset(db);
        check(db, rc);
        execute_batch(db, "CREATE TABLE t (x INTEGER, s TEXT)");
    }
    sqlite3* db() { return conn_.get(); }
    std::int64_t count() {
        Statement s(db(), "SELECT COUNT(*) FROM t");
        EXPECT_TRUE(s.step());
        return s.integer(0);
    }
    // The temporary statement is finalized at the end of the full expression.
    void insert(std::int64_t x) { Statement(db(), "INSERT INTO t (x) VALUES (?1)").bind(1, x).execute(); }

    // Members are destroyed in reverse order, so the connection closes before the temporary
    // directory goes.
    test::TempDir dir_;
    Connection conn_;
};

TEST_F(SqliteTest, StatementBindsStepsAndResets) {
    Statement add(db(), "INSERT INTO t (x, s) VALUES (?1, ?2)");
    // bind returns the statement for chaining, and execute returns the number of changed rows.
    EXPECT_EQ(add.bind(1, std::int64_t{1}).bind(2, "一").execute(), 1);
    // reset makes the executed statement ready to take new values and run again.
    EXPECT_EQ(add.reset().bind(1, std::int64_t{2}).bind(2, "二").execute(), 1);
    Statement read(db(), "SELECT x, s FROM t ORDER BY x");
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), 1);
    // An integer column may also be read as real.
    EXPECT_EQ(read.real(0), 1.0);
    EXPECT_EQ(read.text(1), "一");
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.text(1), "二");
    EXPECT_FALSE(read.step());
}

TEST_F(SqliteTest, ReadersRefuseOtherTypesAndInvalidText) {
    // A NULL and a byte 0xff cast to TEXT, which is not valid UTF-8: every reader refuses the
    // NULL, and text refuses the invalid bytes.
    execute_batch(db(), "INSERT INTO t VALUES (NULL, CAST(x'ff' AS TEXT))");
    Statement read(db(), "SELECT x, s FROM t");
    ASSERT_TRUE(read.step());
    EXPECT_THROW(read.integer(0), AppError);
    EXPECT_THROW(read.real(0), AppError);
    EXPECT_THROW(read.text(0), AppError);
    EXPECT_THROW(read.text(1), AppError);
}

TEST_F(SqliteTest, FailuresCarrySqlitesMessage) {
    try {
        // Preparing in the constructor throws, carrying SQLite's message.
        Statement(db(), "SELECT nope FROM t");
        FAIL() << "prepared";
    } catch (const AppError& e) {
        EXPECT_NE(e.display().find("no such column: nope"), std::string::npos) << e.display();
    }
    // Run outside a transaction, the first insert stays after the second fails.
    EXPECT_THROW(execute_batch(db(), "INSERT INTO t VALUES (1, 'a'); INSERT INTO missing VALUES (1)"), AppError);
    EXPECT_EQ(count(), 1) << "the statements before the failing one ran";
}

TEST_F(SqliteTest, MovedStatementKeepsItsPlaceAndTheSourceHoldsNothing) {
    insert(1);
    insert(2);
    {
        Statement read(db(), "SELECT x FROM t ORDER BY x");
        ASSERT_TRUE(read.step());
        // The move keeps the cursor on row 1, so the next step reaches row 2.
        Statement moved(std::move(read));
        EXPECT_EQ(moved.integer(0), 1);
        ASSERT_TRUE(moved.step());
        EXPECT_EQ(moved.integer(0), 2);

        Statement other(db(), "SELECT 42");
        const sqlite3_stmt* replaced = sqlite3_next_stmt(db(), nullptr);  // the newest: SELECT 42
        other = std::move(moved);                                         // finalizes the statement it held
        // The statement that other held is no longer listed on the connection.
        for (sqlite3_stmt* s = sqlite3_next_stmt(db(), nullptr); s != nullptr; s = sqlite3_next_stmt(db(), s))
            EXPECT_NE(s, replaced);
        // The moved cursor is already past row 2.
        EXPECT_FALSE(other.step());
        std::optional<Statement> held;
        held.emplace(db(), "SELECT 7");
        ASSERT_TRUE(held->step());
        EXPECT_EQ(held->integer(0), 7);
    }
    // Every statement is finalized once, the moved-from ones not at all (no double
    // finalize under the sanitizers): none is left open on the connection.
    EXPECT_EQ(sqlite3_next_stmt(db(), nullptr), nullptr);
}

TEST_F(SqliteTest, CommitKeepsAndRollbackDiscards) {
    {
        Transaction tx(db());
        insert(1);
        tx.commit();
    }
    EXPECT_EQ(count(), 1);
    {
        Transaction tx(db());
        insert(2);
        tx.rollback();
        EXPECT_EQ(count(), 1);
        tx.rollback();  // a second finish step does nothing
    }
    EXPECT_EQ(count(), 1);
    // Autocommit is back on, so no transaction is left open.
    EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

TEST_F(SqliteTest, AnUnfinishedTransactionRollsBackOnTheWayOut) {
    try {
        // The throw leaves the scope without commit, so the destructor rolls back during
        // unwinding.
        Transaction tx(db());
        insert(1);
        throw AppError::database("stop");
    } catch (const AppError&) {
    }
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

TEST_F(SqliteTest, MovedTransactionIsFinishedByItsNewOwnerOnly) {
    std::optional<Transaction> owner;
    {
        Transaction tx(db());
        insert(1);
        owner.emplace(std::move(tx));
    }  // the moved-from one does not roll back
    // The transaction is still open, held by owner.
    EXPECT_FALSE(sqlite3_get_autocommit(db()));
    owner->commit();
    owner.reset();
    EXPECT_EQ(count(), 1);
}

TEST_F(SqliteTest, TransactionsDoNotNest) {
    Transaction tx(db());
    // SQLite refuses to begin a transaction inside another, and the constructor turns that into an
    // AppError.
    EXPECT_THROW(Transaction{db()}, AppError);
    tx.rollback();
    EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

}  // namespace
}  // namespace kestrova::sqlite
