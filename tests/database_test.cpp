/*
 * Checks the storage layer through the BackendTest fixture and Database::open. The cases cover the
 * schema a first open builds, that a reopen leaves schema and rows as they were, that the
 * connection enforces foreign keys and CHECK constraints, that column defaults give UTC times, and
 * how unusable paths fail. The fixture's sql_text, sql_int and sql helpers run SQL directly on the
 * backend's database, so each test reads stored state rather than command answers.
 */
#include <fstream>

#include "errors/errors.hpp"
#include "support.hpp"

namespace kestrova::test {
namespace {

class DatabaseTest : public BackendTest {};

TEST_F(DatabaseTest, FirstOpenCreatesTheSchemaInWalMode) {
    // SQLite stores the journal mode in the file itself, so this reads wal only if opening
    // switched the database to it.
    EXPECT_EQ(sql_text("PRAGMA journal_mode"), "wal");
    // The names come back sorted and joined, so this pins the exact set of 28 tables, the
    // full-text shadow tables included; the wipe test later checks for the same 28.
    EXPECT_EQ(
        sql_text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type='table' "
                 "ORDER BY name)"),
        "cost_ledger,customers,master_key,movement_index_state,product_costs,products,products_fts,produ"
        "cts_fts_config,products_fts_data,products_fts_docsize,products_fts_idx,reversals,settings,stock_in,stock_"
        "in_fts,stock_in_fts_config,stock_in_fts_data,stock_in_fts_docsize,stock_in_fts_idx,stock_in_hou"
        "rly,stock_out,stock_out_fts,stock_out_fts_config,stock_out_fts_data,stock_out_fts_docsize,stock"
        "_out_fts_idx,stock_out_hourly,suppliers");
    // Only names starting with idx_ are listed, which leaves out the indexes SQLite creates by
    // itself for keys and unique constraints.
    EXPECT_EQ(sql_text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type='index' AND "
                       "name LIKE 'idx_%' ORDER BY name)"),
              "idx_customers_created_desc,idx_products_buy_price_desc,idx_products_category,"
              "idx_products_category_desc,idx_products_low_stock,idx_products_name_desc,idx_products_retired,"
              "idx_products_sell_price_desc,idx_products_stock_desc,idx_products_updated_desc,idx_stock_in_date,"
              "idx_stock_in_noted,idx_stock_in_product,idx_stock_in_report,idx_stock_in_supplier,"
              "idx_stock_out_customer,idx_stock_out_date,idx_stock_out_noted,idx_stock_out_product,"
              "idx_stock_out_product_report,idx_stock_out_report,idx_suppliers_created_desc");
    // A first open stores no rows at all, master_key included, so no master password exists yet.
    for (const char* table : {"master_key", "products", "suppliers", "customers", "stock_in", "stock_out", "settings"})
        EXPECT_EQ(sql_int(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

TEST_F(DatabaseTest, SecondOpenChangesNothing) {
    setup();
    const Json p = product("keep", 2);
    // Snapshots of the whole schema text and of one product row are taken before the reopen; the
    // row includes created_at, so an open that rewrote timestamps would show here too.
    const std::string schema = sql_text("SELECT group_concat(sql, ';') FROM sqlite_master");
    const std::string row = sql_text("SELECT id || name || stock || created_at FROM products");
    restart();
    EXPECT_EQ(sql_text("SELECT group_concat(sql, ';') FROM sqlite_master"), schema);
    EXPECT_EQ(sql_text("SELECT id || name || stock || created_at FROM products"), row);
    // The single key row written by setup survives the reopen.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM master_key"), 1);
}

TEST_F(DatabaseTest, ForeignKeysAreEnforcedOnTheConnection) {
    setup();
    // product_id names no product, so the insert can only fail on the foreign key; SQLite leaves
    // foreign keys off unless each connection turns them on.
    EXPECT_EQ(
        err("create_stock_in",
            {{"record",
              {{"product_id", "missing"}, {"supplier_id", ""}, {"quantity", 1}, {"unit_price", 1}, {"notes", ""}}}}),
        "数据库错误: FOREIGN KEY constraint failed");
    // The failed insert leaves no row behind.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM stock_in"), 0);
}

TEST_F(DatabaseTest, MasterKeyRowIdMustBeOne) {
    try {
        // The insert goes straight to the database, past every command, so only the table's CHECK
        // can refuse id 2.
        state_->db.execute_batch(
            "INSERT INTO master_key (id, salt, verifier, encrypted_data_key) VALUES (2, 'a', 'b', 'c')");
        FAIL() << "the CHECK constraint let id 2 through";
    } catch (const AppError& e) {
        EXPECT_EQ(e.display(), "数据库错误: CHECK constraint failed: id = 1");
    }
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM master_key"), 0);
}

TEST_F(DatabaseTest, ColumnDefaultsGiveUtcTimestamps) {
    sql("INSERT INTO suppliers (id, name) VALUES ('s', 'n')");
    const std::string created = sql_text("SELECT created_at FROM suppliers");
    // Only the first 16 characters, YYYY-MM-DD HH:MM, are compared with SQLite's UTC
    // datetime('now'), and the stored seconds are reused, so a second ticking between the two
    // queries does not fail the test.
    EXPECT_EQ(created, sql_text("SELECT datetime('now')").substr(0, 16) + created.substr(16));
    // 19 characters is the full YYYY-MM-DD HH:MM:SS form.
    EXPECT_EQ(created.size(), 19u);
}

TEST(DatabaseOpenTest, FilesThatCannotServeFailWithSqliteMessage) {
    TempDir dir;
    const auto not_db = dir.path() / "not-a-db";
    // The file holds plain text, so SQLite refuses it once it reads the header.
    std::ofstream(not_db) << "this is a plain text file, long enough to have a header page of its own..........";
    const auto occupied = dir.path() / "occupied";
    // This is a regular file, so a database path below it names a directory that cannot exist.
    std::ofstream(occupied) << "x";

    struct Case {
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {not_db.string(), "数据库错误: file is not a database"},
        {(occupied / "tarnwick.db").string(), "数据库错误: unable to open database file"},
    };
    for (const Case& c : cases) {
        try {
            Database::open(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const AppError& e) {
            // Both failures are Database errors whose text is SQLite's own message after the
            // prefix.
            EXPECT_EQ(e.kind(), AppError::Kind::Database);
            EXPECT_EQ(e.display(), c.expected);
        }
    }
}

TEST(DatabaseOpenTest, MissingParentDirectoryIsCreated) {
    TempDir dir;
    // Neither a nor b exists yet; open has to create both levels before SQLite can create the
    // file.
    const auto path = dir.path() / "a" / "b" / "tarnwick.db";
    Database::open(path.string());
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kestrova::test
