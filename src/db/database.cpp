/*
 * Holds the SQLite connection of the books and runs every read and write of products, suppliers,
 * customers, stock movements, settings and the master key through it, one caller at a time under
 * Impl's mutex. open makes a private directory and file when needed, opens the connection with
 * SQLite's own locking off, turns on WAL, foreign keys and a busy timeout, registers the query
 * functions, and then runs apply_schema. apply_schema creates or completes the schema and lets the
 * cost ledger prepare itself. Each method holds the lock for the whole of its work, and
 * with_connection hands the raw connection to other code under that same lock. record_movement
 * writes a movement, its stock change and its cost-ledger entry in one transaction.
 */
#include "db/database.hpp"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "db/cost_ledger.hpp"
#include "db/database_impl.hpp"
#include "db/private_files.hpp"
#include "db/report_queries.hpp"
#include "db/sqlite.hpp"
#include "models/export.hpp"
#include "util/text.hpp"

namespace kestrova {

using sqlite::Statement;

namespace {

// The schema batch is these pieces and the tables and triggers that suppliers and
// customers, and stock_in and stock_out, share but for their names (schema_sql()).
constexpr const char* kSchemaHead = R"sql(
CREATE TABLE IF NOT EXISTS master_key (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    salt TEXT NOT NULL,
    verifier TEXT NOT NULL,
    encrypted_data_key TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT '个',
    buy_price REAL NOT NULL DEFAULT 0,
    sell_price REAL NOT NULL DEFAULT 0,
    stock REAL NOT NULL DEFAULT 0,
    min_stock REAL NOT NULL DEFAULT 0,
    notes TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// The schema between the books' tables and the movement tables' triggers.
constexpr const char* kSchemaMiddle = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_products_category ON products(category);
CREATE INDEX IF NOT EXISTS idx_stock_in_product ON stock_in(product_id);
CREATE INDEX IF NOT EXISTS idx_stock_out_product ON stock_out(product_id);
CREATE INDEX IF NOT EXISTS idx_stock_in_date ON stock_in(created_at);
CREATE INDEX IF NOT EXISTS idx_stock_out_date ON stock_out(created_at);
-- Paged list queries: one index per sort order of the products page (entries in
-- key-descending, insertion order within a key, so that either direction is one index
-- walk), the parties' list order, the movements' party lookup.
CREATE INDEX IF NOT EXISTS idx_products_updated_desc ON products(updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_products_name_desc ON products(name DESC);
CREATE INDEX IF NOT EXISTS idx_products_category_desc ON products(category DESC);
CREATE INDEX IF NOT EXISTS idx_products_stock_desc ON products(stock DESC);
CREATE INDEX IF NOT EXISTS idx_products_buy_price_desc ON products(buy_price DESC);
CREATE INDEX IF NOT EXISTS idx_products_sell_price_desc ON products(sell_price DESC);
CREATE INDEX IF NOT EXISTS idx_products_low_stock ON products(updated_at DESC) WHERE min_stock > 0 AND stock <= min_stock;
CREATE INDEX IF NOT EXISTS idx_suppliers_created_desc ON suppliers(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_customers_created_desc ON customers(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_stock_in_supplier ON stock_in(supplier_id);
CREATE INDEX IF NOT EXISTS idx_stock_out_customer ON stock_out(customer_id);
-- The movements that have notes, for searches too short for the trigram index.
CREATE INDEX IF NOT EXISTS idx_stock_in_noted ON stock_in(notes) WHERE notes <> '';
CREATE INDEX IF NOT EXISTS idx_stock_out_noted ON stock_out(notes) WHERE notes <> '';
-- Trigram indexes of the searched texts, kept by triggers in the writing transaction;
-- a file that predates them is indexed here once.
CREATE VIRTUAL TABLE IF NOT EXISTS products_fts USING fts5(name, category, content='products', tokenize='trigram');
INSERT INTO products_fts(products_fts) SELECT 'rebuild'
WHERE (SELECT COUNT(*) FROM products_fts_docsize) <> (SELECT COUNT(*) FROM products);
CREATE TRIGGER IF NOT EXISTS products_fts_insert AFTER INSERT ON products BEGIN
    INSERT INTO products_fts(rowid, name, category) VALUES (new.rowid, new.name, new.category);
END;
CREATE TRIGGER IF NOT EXISTS products_fts_delete AFTER DELETE ON products BEGIN
    INSERT INTO products_fts(products_fts, rowid, name, category) VALUES ('delete', old.rowid, old.name, old.category);
END;
CREATE TRIGGER IF NOT EXISTS products_fts_update AFTER UPDATE OF name, category ON products BEGIN
    INSERT INTO products_fts(products_fts, rowid, name, category) VALUES ('delete', old.rowid, old.name, old.category);
    INSERT INTO products_fts(rowid, name, category) VALUES (new.rowid, new.name, new.category);
END;
-- Per-hour count and sums of the movements, so that the totals of a time range read
-- the hours inside it and only the rows of its two edge hours.
CREATE TABLE IF NOT EXISTS stock_in_hourly (
    hour TEXT PRIMARY KEY, count INTEGER NOT NULL, quantity REAL NOT NULL, amount REAL NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS stock_out_hourly (
    hour TEXT PRIMARY KEY, count INTEGER NOT NULL, quantity REAL NOT NULL, amount REAL NOT NULL
) WITHOUT ROWID;
CREATE VIRTUAL TABLE IF NOT EXISTS stock_in_fts USING fts5(notes, content='stock_in', tokenize='trigram');
CREATE VIRTUAL TABLE IF NOT EXISTS stock_out_fts USING fts5(notes, content='stock_out', tokenize='trigram');
CREATE TABLE IF NOT EXISTS movement_index_state (id INTEGER PRIMARY KEY CHECK (id = 1));
INSERT INTO stock_in_hourly SELECT substr(created_at, 1, 13), COUNT(*), TOTAL(quantity), TOTAL(total_amount)
FROM stock_in WHERE NOT EXISTS (SELECT 1 FROM movement_index_state) GROUP BY 1;
INSERT INTO stock_out_hourly SELECT substr(created_at, 1, 13), COUNT(*), TOTAL(quantity), TOTAL(total_amount)
FROM stock_out WHERE NOT EXISTS (SELECT 1 FROM movement_index_state) GROUP BY 1;
INSERT INTO stock_in_fts(rowid, notes) SELECT rowid, notes FROM stock_in
WHERE notes <> '' AND NOT EXISTS (SELECT 1 FROM movement_index_state);
INSERT INTO stock_out_fts(rowid, notes) SELECT rowid, notes FROM stock_out
WHERE notes <> '' AND NOT EXISTS (SELECT 1 FROM movement_index_state);
INSERT OR IGNORE INTO movement_index_state (id) VALUES (1);
)sql";

// UNIQUE (kind, movement_id) makes a second reversal of the same movement fail with a constraint
// error.
constexpr const char* kSchemaTail = R"sql(
-- Corrections: one reversal (冲销) per movement at most; the movement itself never changes.
CREATE TABLE IF NOT EXISTS reversals (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('in', 'out')),
    movement_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE (kind, movement_id)
);
)sql";

// A supplier or customer table; `{T}` stands for its name.
constexpr std::string_view kPartyTable = R"sql(
CREATE TABLE IF NOT EXISTS {T} (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    contact TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// A movement table; `{T}` stands for its name, `{P}` for its party's column.
constexpr std::string_view kMovementTable = R"sql(
CREATE TABLE IF NOT EXISTS {T} (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    {P} TEXT NOT NULL DEFAULT '',
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    total_amount REAL NOT NULL,
    notes TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (product_id) REFERENCES products(id)
);
)sql";

// The triggers that keep a movement table's hourly sums and note index in step with
// its rows; `{T}` stands for the table's name.
constexpr std::string_view kMovementIndexTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS {T}_index_insert AFTER INSERT ON {T} BEGIN
    INSERT INTO {T}_hourly VALUES (substr(new.created_at, 1, 13), 1, new.quantity, new.total_amount)
    ON CONFLICT (hour) DO UPDATE SET count = count + 1, quantity = quantity + excluded.quantity,
                                     amount = amount + excluded.amount;
    INSERT INTO {T}_fts(rowid, notes) SELECT new.rowid, new.notes WHERE new.notes <> '';
END;
CREATE TRIGGER IF NOT EXISTS {T}_index_delete AFTER DELETE ON {T} BEGIN
    UPDATE {T}_hourly SET count = count - 1, quantity = quantity - old.quantity, amount = amount - old.total_amount
    WHERE hour = substr(old.created_at, 1, 13);
    DELETE FROM {T}_hourly WHERE hour = substr(old.created_at, 1, 13) AND count <= 0;
    INSERT INTO {T}_fts({T}_fts, rowid, notes) SELECT 'delete', old.rowid, old.notes WHERE old.notes <> '';
END;
CREATE TRIGGER IF NOT EXISTS {T}_index_update AFTER UPDATE OF quantity, total_amount, notes, created_at ON {T}
BEGIN
    UPDATE {T}_hourly SET count = count - 1, quantity = quantity - old.quantity, amount = amount - old.total_amount
    WHERE hour = substr(old.created_at, 1, 13);
    DELETE FROM {T}_hourly WHERE hour = substr(old.created_at, 1, 13) AND count <= 0;
    INSERT INTO {T}_hourly VALUES (substr(new.created_at, 1, 13), 1, new.quantity, new.total_amount)
    ON CONFLICT (hour) DO UPDATE SET count = count + 1, quantity = quantity + excluded.quantity,
                                     amount = amount + excluded.amount;
    INSERT INTO {T}_fts({T}_fts, rowid, notes) SELECT 'delete', old.rowid, old.notes WHERE old.notes <> '';
    INSERT INTO {T}_fts(rowid, notes) SELECT new.rowid, new.notes WHERE new.notes <> '';
END;
)sql";

// `sql` with every `{T}` replaced by `table` and every `{P}` by `party`.
std::string fill_names(std::string_view sql, std::string_view table, std::string_view party = {}) {
    using Name = std::pair<std::string_view, std::string_view>;
    // The search resumes just past the inserted name, so a name containing the placeholder is not
    // replaced again. Example: table "stock_in" turns "{T}_fts" into "stock_in_fts". With the
    // default empty party, every {P} is removed.
    std::string out(sql);
    for (const auto& [placeholder, name] : {Name{"{T}", table}, Name{"{P}", party}})
        for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + name.size()))
            out.replace(at, placeholder.size(), name);
    return out;
}

// The whole schema batch, in the order its objects are created.
const std::string& schema_sql() {
    // Built once, on first use. The order matters. products comes before the movement tables that
    // reference it. The movement tables come before kSchemaMiddle's indexes on them. The hourly
    // and full-text tables come before the triggers that write them. kSchemaMiddle fills the
    // hourly sums and note indexes from existing rows only while movement_index_state is empty,
    // then inserts its row. Rerunning the batch on every open therefore leaves those tables to the
    // triggers.
    static const std::string sql =
        kSchemaHead + fill_names(kPartyTable, "suppliers") + fill_names(kPartyTable, "customers") +
        fill_names(kMovementTable, "stock_in", "supplier_id") + fill_names(kMovementTable, "stock_out", "customer_id") +
        kSchemaMiddle + fill_names(kMovementIndexTriggers, "stock_in") +
        fill_names(kMovementIndexTriggers, "stock_out") + kSchemaTail;
    return sql;
}

// Reversals and movements are deleted before products. With foreign keys on, deleting a product
// that a movement still references fails. The delete triggers empty the hourly sums and full-text
// indexes along with the rows.
constexpr const char* kWipeRows =
    "DELETE FROM reversals;\n"
    "DELETE FROM stock_out; DELETE FROM stock_in; DELETE FROM customers;\n"
    "DELETE FROM suppliers; DELETE FROM products; DELETE FROM settings;\n"
    "DELETE FROM master_key;";

// The columns read_product reads, from the products whose rows `rest` picks and orders.
std::string select_products(std::string_view rest) {
    // The column order must match read_product's indexes 0 to 10. rest is appended as it is, so it
    // must begin with a space, as in " WHERE id = ?1".
    std::string sql =
        "SELECT id, name, category, unit, buy_price, sell_price, stock, min_stock, notes, created_at, updated_at\n"
        "FROM products";
    return sql.append(rest);
}

// The LEFT JOINs keep movements whose product or supplier is gone: the product name falls back to
// a fixed label, and the party name to empty text. Rows come newest first.
constexpr const char* kSelectStockIn =
    "SELECT si.id, si.product_id, COALESCE(p.name, '已删除'), si.supplier_id, COALESCE(s.name, ''),\n"
    "si.quantity, si.unit_price, si.total_amount, si.notes, si.created_at\n"
    "FROM stock_in si\n"
    "LEFT JOIN products p ON si.product_id = p.id\n"
    "LEFT JOIN suppliers s ON si.supplier_id = s.id\n"
    "ORDER BY si.created_at DESC";

// Same shape as kSelectStockIn, so get_all_movements reads both with the same column indexes.
constexpr const char* kSelectStockOut =
    "SELECT so.id, so.product_id, COALESCE(p.name, '已删除'), so.customer_id, COALESCE(c.name, ''),\n"
    "so.quantity, so.unit_price, so.total_amount, so.notes, so.created_at\n"
    "FROM stock_out so\n"
    "LEFT JOIN products p ON so.product_id = p.id\n"
    "LEFT JOIN customers c ON so.customer_id = c.id\n"
    "ORDER BY so.created_at DESC";

// The statements that differ between suppliers and customers.
struct PartySql {
    const char* insert;
    const char* update;
    const char* remove;
    const char* select_all;
    const char* select_name;
};

// Any kind other than Supplier gets the customers statements. Both inserts bind created_at at ?7
// from the program's clock rather than the column default, and the updates never touch created_at.
const PartySql& party_sql(PartyKind kind) {
    static const PartySql suppliers{
        "INSERT INTO suppliers (id, name, contact, phone, address, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7)",
        "UPDATE suppliers SET name=?2, contact=?3, phone=?4, address=?5, notes=?6 WHERE id=?1",
        "DELETE FROM suppliers WHERE id = ?1",
        "SELECT id, name, contact, phone, address, notes, created_at FROM suppliers ORDER BY created_at DESC",
        "SELECT name FROM suppliers WHERE id = ?1",
    };
    static const PartySql customers{
        "INSERT INTO customers (id, name, contact, phone, address, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7)",
        "UPDATE customers SET name=?2, contact=?3, phone=?4, address=?5, notes=?6 WHERE id=?1",
        "DELETE FROM customers WHERE id = ?1",
        "SELECT id, name, contact, phone, address, notes, created_at FROM customers ORDER BY created_at DESC",
        "SELECT name FROM customers WHERE id = ?1",
    };
    return kind == PartyKind::Supplier ? suppliers : customers;
}

PartyKind party_of(MovementKind kind) {
    // A stock-in's party is a supplier, and a stock-out's is a customer.
    return kind == MovementKind::In ? PartyKind::Supplier : PartyKind::Customer;
}

// The indexes follow select_products's column list; changing one means changing the other.
Product read_product(const Statement& s) {
    return Product{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4), s.real(5),
                   s.real(6), s.real(7), s.text(8), s.text(9), s.text(10)};
}

// A single-row query that must find its row.
Statement& expect_row(Statement& s) {
    // Used for COUNT queries and rows that must exist; an empty result becomes a database error
    // rather than a default value.
    if (!s.step()) throw AppError::database("Query returned no rows");
    return s;
}

std::optional<std::string> single_text(Statement& s) {
    // nullopt means no row at all, which is distinct from a row holding empty text.
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Database Database::open(const std::string& path) {
    // A directory made here is made for the books alone; an existing one (say /tmp)
    // is left as it is. Failures here surface as SQLite's own below.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    // The error_code keeps exists from throwing; a failed check counts as not existing, and the
    // directory is then made.
    if (!parent.empty() && !std::filesystem::exists(parent, ignored)) make_private_directory(parent);
    // In-memory names and "file:" URIs are not plain paths, so no file is made for them
    // beforehand. An empty path gives SQLite's temporary database.
    if (!path.empty() && path != ":memory:" && !path.starts_with("file:")) make_private_database_file(path);

    auto impl = std::make_unique<Impl>();
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's own per-connection lock, so every use of the connection must hold
    // impl->mutex instead. OPEN_URI lets "file:" names through.
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is stored before rc is checked, so a handle SQLite returns on failure still goes
    // into impl, and its message is read for the error.
    impl->conn.reset(raw);
    if (rc != SQLITE_OK) throw AppError::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(impl->db(), 1);
    // A database locked by another connection is retried for up to 5000 ms before a busy error.
    sqlite::check(impl->db(), sqlite3_busy_timeout(impl->db(), 5000));
    sqlite::execute_batch(impl->db(), "PRAGMA journal_mode=WAL;");
    // SQLite keeps foreign-key enforcement off per connection unless asked, so it is turned on at
    // each open. The ON DELETE refusals that delete_product and the wipe order rely on depend on
    // it.
    sqlite::execute_batch(impl->db(), "PRAGMA foreign_keys=ON;");
    {
        std::lock_guard lock(impl->mutex);
        register_query_functions(impl->db());
    }
    Database opened(std::move(impl));
    // Runs on every open; the batch uses IF NOT EXISTS throughout, so it can be repeated on a file
    // that already has the schema.
    opened.apply_schema();
    return opened;
}

void Database::execute_batch(const std::string& sql) {
    std::lock_guard lock(impl_->mutex);
    sqlite::execute_batch(impl_->db(), sql.c_str());
}

// work runs while the lock is held. It must not call other Database methods that lock, because the
// mutex is a plain std::mutex and a second lock from the same thread deadlocks.
void Database::with_connection(const std::function<void(sqlite3*)>& work) {
    std::lock_guard lock(impl_->mutex);
    work(impl_->db());
}

void Database::with_connection(const std::function<void(sqlite3*)>& work) const {
    std::lock_guard lock(impl_->mutex);
    work(impl_->db());
}

void Database::set_clock(Clock clock) {
    std::lock_guard lock(impl_->mutex);
    impl_->clock = std::move(clock);
}

// Read under the lock because set_clock can replace the clock.
std::string Database::now_text() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->now_text();
}

// ALTER TABLE has no IF NOT EXISTS, so the retired column is added only after has_column finds it
// missing, and its partial index comes after it. cost_ledger::prepare runs last, once every table
// it reads exists.
void Database::apply_schema() {
    std::lock_guard lock(impl_->mutex);
    sqlite::execute_batch(impl_->db(), schema_sql().c_str());
    // Retired products (停用), added to files written before.
    if (!sqlite::has_column(impl_->db(), "products", "retired"))
        sqlite::execute_batch(impl_->db(), "ALTER TABLE products ADD COLUMN retired INTEGER NOT NULL DEFAULT 0");
    sqlite::execute_batch(impl_->db(),
                          "CREATE INDEX IF NOT EXISTS idx_products_retired ON products(retired) WHERE retired <> 0");
    cost_ledger::prepare(impl_->db());
}

// --- Products -------------------------------------------------------------------

std::string Database::insert_product(const std::string& id, const CreateProductRequest& p) {
    std::lock_guard lock(impl_->mutex);
    // A single time fills created_at and updated_at (?10 is bound twice) and is returned to the
    // caller.
    std::string now = impl_->now_text();
    Statement s(impl_->db(),
                "INSERT INTO products (id, name, category, unit, buy_price, sell_price, stock, min_stock, notes, "
                "created_at, updated_at)\n"
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)");
    s.bind(1, id).bind(2, p.name).bind(3, p.category).bind(4, p.unit);
    s.bind(5, p.buy_price).bind(6, p.sell_price).bind(7, p.stock).bind(8, p.min_stock).bind(9, p.notes);
    s.bind(10, now).execute();
    return now;
}

// stock is not among the columns set; only movements change it.
std::int64_t Database::update_product(const UpdateProductRequest& p) {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(),
                "UPDATE products SET name=?2, category=?3, unit=?4, buy_price=?5, sell_price=?6, min_stock=?7, "
                "notes=?8, updated_at=?9\n"
                "WHERE id=?1");
    s.bind(1, p.id).bind(2, p.name).bind(3, p.category).bind(4, p.unit);
    s.bind(5, p.buy_price).bind(6, p.sell_price).bind(7, p.min_stock).bind(8, p.notes).bind(9, impl_->now_text());
    return s.execute();
}

void Database::delete_product(const std::string& id) {
    std::lock_guard lock(impl_->mutex);
    // A product still referenced by a movement cannot be deleted while foreign keys are on; the
    // statement then fails.
    Statement(impl_->db(), "DELETE FROM products WHERE id = ?1").bind(1, id).execute();
}

std::vector<Product> Database::get_all_products() const {
    std::lock_guard lock(impl_->mutex);
    // Newest change first; each movement also sets updated_at, so stocked or sold products rise to
    // the top.
    Statement s(impl_->db(), select_products(" ORDER BY updated_at DESC"));
    std::vector<Product> out;
    while (s.step()) out.push_back(read_product(s));
    return out;
}

std::optional<Product> Database::get_product(const std::string& id) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(), select_products(" WHERE id = ?1"));
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return read_product(s);
}

// --- Suppliers and customers -------------------------------------------------------

std::string Database::insert_party(PartyKind kind, const std::string& id, const CreatePartyRequest& p) {
    std::lock_guard lock(impl_->mutex);
    std::string now = impl_->now_text();
    Statement s(impl_->db(), party_sql(kind).insert);
    s.bind(1, id).bind(2, p.name).bind(3, p.contact).bind(4, p.phone).bind(5, p.address).bind(6, p.notes);
    s.bind(7, now).execute();
    return now;
}

void Database::update_party(PartyKind kind, const Party& p) {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(), party_sql(kind).update);
    // created_at is not bound, so an edit keeps the party's creation time.
    s.bind(1, p.id).bind(2, p.name).bind(3, p.contact).bind(4, p.phone).bind(5, p.address).bind(6, p.notes);
    s.execute();
}

void Database::delete_party(PartyKind kind, const std::string& id) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db(), party_sql(kind).remove).bind(1, id).execute();
}

std::vector<Party> Database::get_all_parties(PartyKind kind) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(), party_sql(kind).select_all);
    std::vector<Party> out;
    while (s.step()) out.push_back(Party{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)});
    return out;
}

// --- Master key ------------------------------------------------------------------

void Database::save_master_key(const std::string& salt, const std::string& verifier,
                               const std::string& encrypted_data_key) {
    std::lock_guard lock(impl_->mutex);
    // The CHECK (id = 1) and INSERT OR REPLACE keep at most one key row; saving again replaces it.
    Statement s(impl_->db(),
                "INSERT OR REPLACE INTO master_key (id, salt, verifier, encrypted_data_key, created_at)\n"
                "VALUES (1, ?1, ?2, ?3, ?4)");
    s.bind(1, salt).bind(2, verifier).bind(3, encrypted_data_key).bind(4, impl_->now_text()).execute();
}

MasterKeyInfo Database::get_master_key_info() const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(), "SELECT salt, verifier, encrypted_data_key FROM master_key WHERE id = 1");
    // Throws when no master key has been saved; has_master_password tells beforehand.
    expect_row(s);
    return MasterKeyInfo{s.text(0), s.text(1), s.text(2)};
}

bool Database::has_master_password() const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(), "SELECT COUNT(*) FROM master_key WHERE id = 1");
    return expect_row(s).integer(0) > 0;
}

// --- Stock movements -------------------------------------------------------------

// Reads and rewrites one product's stock; the caller holds the lock.
double update_product_stock(sqlite3* db, const std::string& product_id, double change, const std::string& now) {
    // Callers hold the lock and normally an open transaction, so a throw below leaves the stock as
    // it was once that transaction is not committed.
    Statement read(db, "SELECT stock FROM products WHERE id = ?1");
    read.bind(1, product_id);
    const double current = expect_row(read).real(0);
    const double next = current + change;
    // A result outside within_bounds throws before anything is written; the message gives ±1e15 as
    // the limit.
    if (!within_bounds(next))
        throw AppError::serialize("数值超出范围: 库存 " + format_short_number(current) + " 加上 " +
                                  format_short_number(change) + " 不在 ±1e15 以内");
    // Example: stock 3 and a stock-out of 5 give next = -2, so an insufficient-stock error is
    // thrown and nothing is written.
    if (next < 0)
        throw AppError::insufficient_stock("库存不足，当前: " + format_short_number(current) +
                                           ", 需出: " + format_short_number(-change));
    // updated_at moves with every stock change, alongside the stock itself.
    Statement write(db, "UPDATE products SET stock = ?2, updated_at = ?3 WHERE id = ?1");
    write.bind(1, product_id).bind(2, next).bind(3, now).execute();
    return next;
}

namespace {

void insert_movement(sqlite3* db, MovementKind kind, const std::string& id, const CreateMovementRequest& r,
                     double total_amount, const std::string& now) {
    Statement s(db, kind == MovementKind::In
                        ? "INSERT INTO stock_in (id, product_id, supplier_id, quantity, unit_price, total_amount, "
                          "notes, created_at)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                        : "INSERT INTO stock_out (id, product_id, customer_id, quantity, unit_price, total_amount, "
                          "notes, created_at)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    // party_id goes into supplier_id or customer_id by kind; an empty id is stored as empty text.
    s.bind(1, id).bind(2, r.product_id).bind(3, r.party_id);
    s.bind(4, r.quantity).bind(5, r.unit_price).bind(6, total_amount).bind(7, r.notes).bind(8, now);
    s.execute();
}

std::string lookup_name(sqlite3* db, const char* sql, const std::string& id) {
    // An empty id returns empty text without a query, and an id that is not stored also gives
    // empty text.
    if (id.empty()) return {};
    Statement s(db, sql);
    s.bind(1, id);
    return single_text(s).value_or(std::string());
}

}  // namespace

MovementNames Database::record_movement(MovementKind kind, const std::string& id, const CreateMovementRequest& r,
                                        double total_amount) {
    std::lock_guard lock(impl_->mutex);
    sqlite3* db = impl_->db();
    const std::string now = impl_->now_text();
    // The movement row, the stock change and the ledger entry commit together; a throw from any of
    // them skips commit.
    sqlite::Transaction tx(db);
    // A stock-in is refused by the foreign key before its stock is checked; a
    // stock-out checks the stock before it writes its row.
    if (kind == MovementKind::In) {
        insert_movement(db, kind, id, r, total_amount, now);
        update_product_stock(db, r.product_id, r.quantity, now);
    } else {
        update_product_stock(db, r.product_id, -r.quantity, now);
        insert_movement(db, kind, id, r, total_amount, now);
    }
    // The ledger entry is booked after both the row and the stock change, as cost_ledger::record
    // expects.
    cost_ledger::record(db, kind, id, r, total_amount);
    // The names are read inside the transaction, so they match the rows just written; the time
    // returned is the one stored on the movement.
    MovementNames names{lookup_name(db, "SELECT name FROM products WHERE id = ?1", r.product_id),
                        lookup_name(db, party_sql(party_of(kind)).select_name, r.party_id), now};
    tx.commit();
    return names;
}

std::vector<Movement> Database::get_all_movements(MovementKind kind, std::int64_t limit) const {
    std::lock_guard lock(impl_->mutex);
    std::string sql = kind == MovementKind::In ? kSelectStockIn : kSelectStockOut;
    // A negative limit means every row; for example, 20 returns the 20 newest.
    if (limit >= 0) sql += "\nLIMIT ?1";
    Statement s(impl_->db(), sql);
    if (limit >= 0) s.bind(1, limit);
    std::vector<Movement> out;
    while (s.step())
        out.push_back(Movement{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.real(5), s.real(6), s.real(7),
                               s.text(8), s.text(9)});
    return out;
}

// --- Dashboard -------------------------------------------------------------------

namespace {

// Locks the mutex it is given, which each caller passes as impl_'s.
std::int64_t count(sqlite3* db, std::mutex& mutex, const char* sql) {
    std::lock_guard lock(mutex);
    Statement s(db, sql);
    return expect_row(s).integer(0);
}

}  // namespace

std::int64_t Database::get_product_count() const {
    return count(impl_->db(), impl_->mutex, "SELECT COUNT(*) FROM products");
}

std::int64_t Database::get_supplier_count() const {
    return count(impl_->db(), impl_->mutex, "SELECT COUNT(*) FROM suppliers");
}

std::int64_t Database::get_customer_count() const {
    return count(impl_->db(), impl_->mutex, "SELECT COUNT(*) FROM customers");
}

std::int64_t Database::get_low_stock_count() const {
    // min_stock 0 means no threshold, and retired products are left out of the count.
    return count(impl_->db(), impl_->mutex,
                 "SELECT COUNT(*) FROM products WHERE stock <= min_stock AND min_stock > 0 AND retired = 0");
}

// Values stock at each product's current buy price, not at the cost ledger's average. COALESCE
// turns an empty table into 0.
double Database::get_total_stock_value() const {
    std::lock_guard lock(impl_->mutex);
    // Rows holding values this program never writes (past ±1e15, or infinite, from an
    // older or altered file) are left out rather than making the total unusable.
    Statement s(impl_->db(),
                "SELECT COALESCE(SUM(stock * buy_price), 0) FROM products\n"
                "WHERE abs(stock) <= 1e15 AND abs(buy_price) <= 1e15");
    return expect_row(s).real(0);
}

// --- Sales reports ---------------------------------------------------------------

std::vector<PeriodTotals> Database::get_period_totals(const std::vector<UtcRange>& ranges) const {
    std::lock_guard lock(impl_->mutex);
    // The lock is taken here, and the report queries run entirely under it.
    return report_queries::period_totals(impl_->db(), ranges);
}

TopProducts Database::get_top_products(const UtcRange& range, std::int64_t limit) const {
    std::lock_guard lock(impl_->mutex);
    return report_queries::top_products(impl_->db(), range, limit);
}

std::vector<SlowMover> Database::get_slow_movers(const UtcRange& range) const {
    std::lock_guard lock(impl_->mutex);
    return report_queries::slow_movers(impl_->db(), range);
}

// --- Settings --------------------------------------------------------------------

std::optional<std::string> Database::get_setting(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(), "SELECT value FROM settings WHERE key = ?1");
    s.bind(1, key);
    return single_text(s);
}

void Database::set_setting(const std::string& key, const std::string& value) {
    std::lock_guard lock(impl_->mutex);
    // The key is the primary key, so setting an existing key overwrites its value.
    Statement s(impl_->db(), "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)");
    s.bind(1, key).bind(2, value).execute();
}

// --- Export and wipe ---------------------------------------------------------------

std::string Database::export_all_json() const {
    std::lock_guard lock(impl_->mutex);
    // Every product is read with no ORDER BY, so rows come in the table's storage order, and the
    // document is finished with the current time.
    Statement s(impl_->db(), select_products(""));
    ExportDocument document;
    while (s.step()) document.add_product(read_product(s));
    return document.finish(impl_->now_text());
}

void Database::wipe_all_data() {
    std::lock_guard lock(impl_->mutex);
    sqlite3* db = impl_->db();
    // With secure_delete the pages the deletes free are overwritten within the same
    // transaction, so the rows are unreadable once it commits, compacted or not.
    sqlite::execute_batch(db, "PRAGMA secure_delete=ON");
    const auto secure_delete_off = [db] { sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr); };
    try {
        sqlite::Transaction tx(db);
        // All tables are cleared in one transaction, so a failure leaves every row in place.
        sqlite::execute_batch(db, kWipeRows);
        tx.commit();
    } catch (...) {
        secure_delete_off();
        throw;
    }
    secure_delete_off();
    // Best effort: shrink the file and empty the write-ahead log of older page images.
    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

}  // namespace kestrova
