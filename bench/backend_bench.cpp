// kestrova-bench: fills a database with a large shop and prints, per command, the
// median time of one call through the command table beside the same work done by
// the bare SQLite statements alone.
//
//   kestrova-bench [--products N] [--parties N] [--movements N] [--db PATH] [--fill-only]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "crypto/secret.hpp"
#include "db/database_impl.hpp"
#include "lib/command_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kestrova::Json;

struct Options {
    long products = 100'000;
    long parties = 10'000;  // suppliers, and as many customers
    long movements = 1'000'000;
    std::string db;
    bool fill_only = false;  // --fill-only: fill the file, set the password, stop
};

// Runs f `runs` times, sorts the durations and returns the element at index size/2. For odd counts
// this is the true middle: runs 7 gives index 3, the fourth fastest. A call with runs 1 returns
// that single time, which the main loop uses as a warm-up. runs must be at least 1, because with 0
// the vector is empty when it is indexed.
double median_ms(int runs, const std::function<void()>& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A second, plain connection for filling the file and for the bare-statement runs.
class Raw {
public:
    // SQLite leaves foreign-key enforcement off for each new connection, so it is turned on here.
    // The filler's product and party references are then checked the way the schema declares them.
    explicit Raw(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        exec("PRAGMA foreign_keys=ON");
    }
    ~Raw() { sqlite3_close(db_); }
    // For statements whose rows are not read. Any failure prints the SQL and SQLite's message and
    // ends the process with status 1, so no timing runs on a half-filled or broken file.
    void exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, msg);
            std::exit(1);
        }
    }
    // Prepares `sql`, binds text parameters, steps every row and reads every column.
    long run(const char* sql, const std::vector<std::string>& texts = {}, const std::vector<double>& reals = {}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        // Placeholders are numbered in one sequence: texts take ?1..?n in order, then reals
        // continue from n+1. bare_movement passes four texts and three reals, so the reals land on
        // ?5, ?6 and ?7, which is why its INSERT lists ?4 (notes) last.
        int i = 1;
        for (const auto& t : texts) sqlite3_bind_text(s, i++, t.c_str(), -1, SQLITE_TRANSIENT);
        for (double r : reals) sqlite3_bind_double(s, i++, r);
        long rows = 0;
        std::size_t bytes = 0;
        // Each row is stepped and every column is read, as text length or as a number, so the work
        // includes turning the stored values into results, as a real reader would.
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    bytes += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
                else
                    bytes += static_cast<std::size_t>(sqlite3_column_double(s, c));
            }
        }
        sqlite3_finalize(s);
        // Folding the parity of the summed column sizes into the row count ties the column reads
        // to the returned value.
        return rows + static_cast<long>(bytes % 2);
    }
    // Exposes the handle so main can register the query functions on it and prepare its own
    // statements that bind an integer offset.
    sqlite3* db() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One transaction around all the bulk inserts, so the file is committed once. Each statement
// counts 1..N with a recursive CTE and creates no tables, so the schema must already be in the
// file.
void fill(Raw& raw, const Options& o) {
    raw.exec("BEGIN");
    // Products get ids p1..pN and each starts with stock 1,000,000. For i = 3: buy_price 3.5,
    // sell_price 4.25, min_stock 3. min_stock is i % 7, so about one product in seven has
    // min_stock 0. updated_at is i minutes after the start, so it differs for every product.
    raw.exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(o.products) +
              ") INSERT INTO products (id, name, category, unit, buy_price, sell_price, stock, min_stock, notes, "
              "created_at, updated_at) SELECT 'p' || i, '商品' || i, '分类' || (i % 50), '个', (i % 97) + 0.5, (i % "
              "89) + 1.25, "
              "1000000, i % 7, '', datetime('2020-01-01', '+' || (i % 100000) || ' minutes'), datetime('2020-01-01', "
              "'+' || i || ' minutes') FROM n")
                 .c_str());
    // The id prefix is the table's first letter, so suppliers become s1..sN and customers c1..cN.
    // These are the prefixes the movement filler and the benchmark arguments build their party ids
    // from.
    for (const char* table : {"suppliers", "customers"})
        raw.exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(o.parties) + ") INSERT INTO " + table +
                  " (id, name, contact, phone, address, notes, created_at) SELECT '" + table[0] +
                  "' || i, '名称' || i, '联系人', '13800000000', '地址', '', datetime('2020-01-01', '+' || i || ' "
                  "minutes') FROM n")
                     .c_str());
    // Half the movements go to each table, and an odd count drops one: 1,000,001 gives 500,000
    // each.
    const std::string half = std::to_string(o.movements / 2);
    // Row i points at product 1 + i % products and party 1 + i % parties, so every reference
    // exists. With 100,000 products, row 100,000 points back at p1. Row i is dated i minutes after
    // the start, so at the default 500,000 rows per table the history spans about 347 days, all
    // within 2020.
    for (const auto& [table, party, prefix] :
         {std::tuple{"stock_in", "supplier_id", "s"}, std::tuple{"stock_out", "customer_id", "c"}})
        raw.exec((std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") + half +
                  ") INSERT INTO " + table + " (id, product_id, " + party +
                  ", quantity, unit_price, total_amount, notes, created_at) "
                  "SELECT '" +
                  table + "' || i, 'p' || (1 + i % " + std::to_string(o.products) + "), '" + prefix + "' || (1 + i % " +
                  std::to_string(o.parties) +
                  "), 2, 3.5, 7, '', datetime('2020-01-01', '+' || (i * 60) || ' seconds') FROM n")
                     .c_str());
    raw.exec("COMMIT");
}

// One line of the results table: the command name printed, how many timed runs feed the median,
// the call through the command table, and the equivalent bare statements on the raw connection.
struct Row {
    const char* command;
    int runs;
    std::function<void()> through_table;
    std::function<void()> bare;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // First pass: --fill-only may appear anywhere and takes no value.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--fill-only") o.fill_only = true;
    // Second pass reads flag and value pairs. For --fill-only, --i followed by the loop's += 2
    // moves on by one. With "--fill-only --db x", i goes 1 → 0 → 2, which reads --db x. Unknown
    // flags are skipped together with the word after them.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--fill-only") {
            --i;
            continue;
        }
        if (flag == "--products")
            o.products = std::stol(argv[i + 1]);
        else if (flag == "--parties")
            o.parties = std::stol(argv[i + 1]);
        else if (flag == "--movements")
            o.movements = std::stol(argv[i + 1]);
        else if (flag == "--db")
            o.db = argv[i + 1];
    }
    // A directory unique to this run holds the default database, the password-timing database, the
    // backup, the CSV files and the import database. It is removed at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("kestrova-bench-" + kestrova::new_uuid_v4());
    std::filesystem::create_directories(dir);
    if (o.db.empty()) o.db = (dir / "tarnwick.db").string();

    // --fill-only skips this timing, which uses a separate small database.
    if (!o.fill_only) {
        // The master password: two Argon2id derivations (19 MiB, two passes) per call.
        kestrova::AppState small(kestrova::Database::open((dir / "password.db").string()));
        // Eleven rounds; once each list is sorted, index 5 is its median.
        std::vector<double> setup_ms, unlock_ms;
        for (int i = 0; i < 11; ++i) {
            // Times exactly one dispatch; the lock and wipe calls around it stay outside the
            // measurement.
            auto timed = [&](const char* name, const char* args) {
                const auto start = Clock::now();
                kestrova::dispatch(small, name, args);
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            };
            setup_ms.push_back(timed("setup_master_password", R"({"password":"benchmark password"})"));
            // Locking between setup and unlock means the timed unlock has to derive the key from
            // the password.
            kestrova::dispatch(small, "lock", "{}");
            unlock_ms.push_back(timed("unlock", R"({"password":"benchmark password"})"));
            // Wiped after every round, so each round's setup_master_password starts on the same
            // empty books.
            kestrova::dispatch(small, "wipe_all_data", "{}");
        }
        std::sort(setup_ms.begin(), setup_ms.end());
        std::sort(unlock_ms.begin(), unlock_ms.end());
        std::printf("setup_master_password median %.1f ms, unlock median %.1f ms (11 runs each)\n", setup_ms[5],
                    unlock_ms[5]);
    }

    // The large database under test. `call` ends the program on any failed command, so no timing
    // is printed for a command that did not succeed. It returns the size of the answer body.
    kestrova::AppState state(kestrova::Database::open(o.db));
    auto call = [&](const char* name, const std::string& args = "{}") {
        const kestrova::CommandAnswer a = kestrova::dispatch(state, name, args);
        if (!a.ok) {
            std::fprintf(stderr, "%s: %s\n", name, a.body.c_str());
            std::exit(1);
        }
        return a.body.size();
    };
    // A second connection on the same file. kestrova_contains, which the bare search statements
    // call, is registered on it here.
    Raw raw(o.db);
    kestrova::register_query_functions(raw.db());

    const auto fill_start = Clock::now();
    fill(raw, o);
    std::printf("filled %ld products, %ld suppliers, %ld customers, %ld movements in %.1f s\n", o.products, o.parties,
                o.parties, o.movements, std::chrono::duration<double>(Clock::now() - fill_start).count());
    // The password is set after the fill. With --fill-only the program stops here, leaving a
    // filled file that can be unlocked with this password.
    call("setup_master_password", R"({"password":"benchmark password"})");
    if (o.fill_only) return 0;

    // One counter is shared by the command arguments and the bare statements, so successive writes
    // walk through products and parties: seq 1 gives p2 with s2 or c2.
    long seq = 0;
    auto movement_args = [&](const char* party_key, const char* prefix) {
        ++seq;
        return Json{{"record",
                     {{"product_id", "p" + std::to_string(1 + seq % o.products)},
                      {party_key, prefix + std::to_string(1 + seq % o.parties)},
                      {"quantity", 1},
                      {"unit_price", 2.5},
                      {"notes", ""}}}}
            .dump();
    };
    // The bare counterpart of one stock movement, all inside BEGIN IMMEDIATE. A stock-in inserts
    // its row before changing stock, and a stock-out changes stock first. Each then reads the
    // product and party names. Quantity 1 at 2.5 gives a total of 2.5.
    auto bare_movement = [&](bool in) {
        ++seq;
        const std::string product = "p" + std::to_string(1 + seq % o.products);
        const std::string party = (in ? "s" : "c") + std::to_string(1 + seq % o.parties);
        const std::string id = kestrova::new_uuid_v4();
        raw.exec("BEGIN IMMEDIATE");
        if (in)
            raw.run(
                "INSERT INTO stock_in (id, product_id, supplier_id, quantity, unit_price, total_amount, notes) VALUES "
                "(?1, ?2, ?3, ?5, ?6, ?7, ?4)",
                {id, product, party, ""}, {1, 2.5, 2.5});
        raw.run("SELECT stock FROM products WHERE id = ?1", {product});
        raw.run("UPDATE products SET stock = stock + ?2, updated_at = datetime('now') WHERE id = ?1", {product},
                {in ? 1.0 : -1.0});
        if (!in)
            raw.run(
                "INSERT INTO stock_out (id, product_id, customer_id, quantity, unit_price, total_amount, notes) VALUES "
                "(?1, ?2, ?3, ?5, ?6, ?7, ?4)",
                {id, product, party, ""}, {1, 2.5, 2.5});
        raw.run("SELECT name FROM products WHERE id = ?1", {product});
        raw.run(in ? "SELECT name FROM suppliers WHERE id = ?1" : "SELECT name FROM customers WHERE id = ?1", {party});
        raw.exec("COMMIT");
    };
    // Every stock-in with its product and supplier names, newest first. A product with no matching
    // row shows a fixed text in place of its name.
    const char* list_in =
        "SELECT si.id, si.product_id, COALESCE(p.name, '已删除'), si.supplier_id, COALESCE(s.name, ''), si.quantity, "
        "si.unit_price, "
        "si.total_amount, si.notes, si.created_at FROM stock_in si LEFT JOIN products p ON si.product_id = p.id "
        "LEFT JOIN suppliers s ON si.supplier_id = s.id ORDER BY si.created_at DESC";
    const char* list_out =
        "SELECT so.id, so.product_id, COALESCE(p.name, '已删除'), so.customer_id, COALESCE(c.name, ''), so.quantity, "
        "so.unit_price, "
        "so.total_amount, so.notes, so.created_at FROM stock_out so LEFT JOIN products p ON so.product_id = p.id "
        "LEFT JOIN customers c ON so.customer_id = c.id ORDER BY so.created_at DESC";

    // Writes run 201 times each. Full-table reads run far fewer times because each pass touches
    // every row.
    const std::vector<Row> rows = {
        {"create_stock_in", 201, [&] { call("create_stock_in", movement_args("supplier_id", "s")); },
         [&] { bare_movement(true); }},
        {"create_stock_out", 201, [&] { call("create_stock_out", movement_args("customer_id", "c")); },
         [&] { bare_movement(false); }},
        {"get_products", 7, [&] { call("get_products"); },
         [&] {
             raw.run(
                 "SELECT id, name, category, unit, buy_price, sell_price, stock, min_stock, notes, created_at, "
                 "updated_at FROM products ORDER BY updated_at DESC");
         }},
        {"get_stock_in_records", 5, [&] { call("get_stock_in_records"); }, [&] { raw.run(list_in); }},
        {"get_dashboard", 21, [&] { call("get_dashboard"); },
         [&] {
             // The dashboard's bare work: three counts, the stock value at buying price, the count
             // of products at or below a non-zero minimum, and the five newest rows of each
             // movement list.
             raw.run("SELECT COUNT(*) FROM products");
             raw.run("SELECT COUNT(*) FROM suppliers");
             raw.run("SELECT COUNT(*) FROM customers");
             raw.run("SELECT COALESCE(SUM(stock * buy_price), 0) FROM products");
             raw.run("SELECT COUNT(*) FROM products WHERE stock <= min_stock AND min_stock > 0");
             raw.run((std::string(list_in) + " LIMIT 5").c_str());
             raw.run((std::string(list_out) + " LIMIT 5").c_str());
         }},
        {"export_data", 7, [&] { call("export_data"); },
         [&] {
             // Only the product rows are read for the bare export.
             raw.run(
                 "SELECT id, name, category, unit, buy_price, sell_price, stock, min_stock, notes, created_at, "
                 "updated_at FROM products");
         }},
    };

    // The paged queries, one window of 100 rows each, beside the statements they run.
    auto product_query = [](const char* text, const char* sort, long offset, bool low) {
        // One window of 100 rows, sorted descending on the given column, optionally restricted to
        // low stock.
        return Json{{"query",
                     {{"text", text},
                      {"sort", sort},
                      {"desc", true},
                      {"offset", offset},
                      {"limit", 100},
                      {"low_stock_only", low}}}}
            .dump();
    };
    auto party_query = [](const char* text) {
        return Json{{"query", {{"text", text}, {"offset", 0}, {"limit", 100}}}}.dump();
    };
    auto movement_query = [](const char* text, const std::string& from, long offset) {
        return Json{
            {"query",
             {{"text", text}, {"product_id", ""}, {"from", from}, {"to", ""}, {"offset", offset}, {"limit", 100}}}}
            .dump();
    };
    const std::string columns =
        "SELECT p.id, p.name, p.category, p.unit, p.buy_price, p.sell_price, p.stock, p.min_stock, p.notes, "
        "p.created_at, p.updated_at FROM products p";
    // Three placeholders: a full-text MATCH that narrows the candidate rows, then two
    // kestrova_contains checks on name and category that are applied to those candidates.
    const std::string fts_match =
        "p.rowid IN (SELECT rowid FROM products_fts WHERE products_fts MATCH ?) AND (kestrova_contains(p.name, ?) OR "
        "kestrova_contains(p.category, ?))";
    // Two placeholders and no index. This is used for the two-character text, which goes through
    // every product.
    const std::string scan_match = "(kestrova_contains(p.name, ?) OR kestrova_contains(p.category, ?))";
    // The inner query picks the 100 rowids of the page (ordered, with the OFFSET) before any join.
    // Only those rows are joined back for their columns and names. Ordering by rowid after
    // created_at makes the order stable when dates tie. The placeholders in `where` come before
    // the OFFSET one.
    auto movement_page = [](const std::string& table, const std::string& party_table, const std::string& party_id,
                            const std::string& where) {
        return "SELECT m.id, m.product_id, COALESCE(p.name, '已删除'), m." + party_id +
               ", COALESCE(party.name, ''), m.quantity, m.unit_price, m.total_amount, m.notes, m.created_at FROM "
               "(SELECT m.rowid AS r FROM " +
               table + " m" + where + " ORDER BY m.created_at DESC, m.rowid DESC LIMIT 100 OFFSET ?) w JOIN " + table +
               " m ON m.rowid = w.r LEFT JOIN products p ON m.product_id = p.id LEFT JOIN " + party_table +
               " party ON m." + party_id + " = party.id ORDER BY m.created_at DESC, m.rowid DESC";
    };
    // Text parameters are bound from ?1 on, and the offset is bound as an integer to the next
    // index. The OFFSET placeholder must therefore be the last one in the statement. Every column
    // is read as text and then discarded.
    auto run_with_offset = [&](const std::string& sql, const std::vector<std::string>& texts, long offset) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw.db(), sql.c_str(), -1, &s, nullptr);
        int i = 1;
        for (const auto& t : texts) sqlite3_bind_text(s, i++, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, i, offset);
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c) sqlite3_column_text(s, c);
        sqlite3_finalize(s);
    };
    // A week before the newest movement.
    std::string newest;
    {
        sqlite3_stmt* s = nullptr;
        // Seven days before the newest stock-in. If the table is empty, MAX is NULL, the column
        // text is null, and `newest` stays empty.
        sqlite3_prepare_v2(raw.db(), "SELECT datetime(MAX(created_at), '-7 days') FROM stock_in", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            newest = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    const std::string& week = newest;
    // The first 13 characters of SQLite's "YYYY-MM-DD HH:MM:SS" form, the hour part: "2020-12-05
    // 14:20:00" gives "2020-12-05 14".
    const std::string hour_of_week = week.substr(0, 13);
    const std::vector<Row> queries = {
        {"query_products first", 21, [&] { call("query_products", product_query("", "updated_at", 0, false)); },
         [&] {
             raw.run("SELECT COUNT(*) FROM products p");
             run_with_offset(columns + " ORDER BY p.updated_at DESC, p.rowid ASC LIMIT 100 OFFSET ?", {}, 0);
         }},
        {"query_products name@50k", 21, [&] { call("query_products", product_query("", "name", 50'000, false)); },
         [&] {
             raw.run("SELECT COUNT(*) FROM products p");
             run_with_offset(columns + " ORDER BY p.name DESC, p.rowid ASC LIMIT 100 OFFSET ?", {}, 50'000);
         }},
        {"query_products 商品1234", 21,
         [&] { call("query_products", product_query("商品1234", "updated_at", 0, false)); },
         [&] {
             // The MATCH argument is wrapped in double quotes so full-text search takes the whole
             // text as one phrase. The two contains checks get the text unquoted.
             raw.run(("SELECT COUNT(*) FROM products p WHERE " + fts_match).c_str(),
                     {"\"商品1234\"", "商品1234", "商品1234"});
             run_with_offset(
                 columns + " WHERE " + fts_match + " ORDER BY p.updated_at DESC, p.rowid ASC LIMIT 100 OFFSET ?",
                 {"\"商品1234\"", "商品1234", "商品1234"}, 0);
         }},
        {"query_products 99", 11, [&] { call("query_products", product_query("99", "updated_at", 0, false)); },
         [&] {
             raw.run(("SELECT COUNT(*) FROM products p WHERE " + scan_match).c_str(), {"99", "99"});
             run_with_offset(
                 columns + " WHERE " + scan_match + " ORDER BY p.updated_at DESC, p.rowid ASC LIMIT 100 OFFSET ?",
                 {"99", "99"}, 0);
         }},
        {"query_products low", 11, [&] { call("query_products", product_query("", "stock", 0, true)); },
         [&] {
             const std::string low = " WHERE p.min_stock > 0 AND p.stock <= p.min_stock";
             raw.run(("SELECT COUNT(*) FROM products p" + low).c_str());
             run_with_offset(columns + low + " ORDER BY p.stock DESC, p.rowid ASC LIMIT 100 OFFSET ?", {}, 0);
         }},
        {"query_suppliers first", 21, [&] { call("query_suppliers", party_query("")); },
         [&] {
             raw.run("SELECT COUNT(*) FROM suppliers");
             run_with_offset(
                 "SELECT id, name, contact, phone, address, notes, created_at FROM suppliers ORDER BY created_at DESC, "
                 "rowid ASC LIMIT 100 OFFSET ?",
                 {}, 0);
         }},
        {"query_customers 名称99", 21, [&] { call("query_customers", party_query("名称99")); },
         [&] {
             const std::string where = " WHERE (kestrova_contains(name, ?) OR kestrova_contains(contact, ?))";
             raw.run(("SELECT COUNT(*) FROM customers" + where).c_str(), {"名称99", "名称99"});
             run_with_offset("SELECT id, name, contact, phone, address, notes, created_at FROM customers" + where +
                                 " ORDER BY created_at DESC, rowid ASC LIMIT 100 OFFSET ?",
                             {"名称99", "名称99"}, 0);
         }},
        {"query_stock_in first", 21, [&] { call("query_stock_in", movement_query("", "", 0)); },
         [&] {
             // The empty string and "~" sort below and above every date string, so these bounds
             // take all hours of the hourly summary.
             raw.run(
                 "SELECT COALESCE(SUM(count), 0), TOTAL(quantity), TOTAL(amount) FROM stock_in_hourly WHERE hour > ?1 "
                 "AND hour < ?2",
                 {"", "~"});
             run_with_offset(movement_page("stock_in", "suppliers", "supplier_id", ""), {}, 0);
         }},
        {"query_stock_in @250k", 11, [&] { call("query_stock_in", movement_query("", "", 250'000)); },
         [&] {
             raw.run(
                 "SELECT COALESCE(SUM(count), 0), TOTAL(quantity), TOTAL(amount) FROM stock_in_hourly WHERE hour > ?1 "
                 "AND hour < ?2",
                 {"", "~"});
             run_with_offset(movement_page("stock_in", "suppliers", "supplier_id", ""), {}, 250'000);
         }},
        {"query_stock_in 7 days", 21, [&] { call("query_stock_in", movement_query("", week, 0)); },
         [&] {
             // The summary takes whole hours after the partial first hour. The rows of that
             // partial hour come from the table itself, from `week` up to hour_of_week + ";".
             // Since ';' sorts just after ':', "2020-12-05 14;" is above every "2020-12-05
             // 14:MM:SS" and below "2020-12-05 15".
             raw.run(
                 "SELECT COALESCE(SUM(count), 0), TOTAL(quantity), TOTAL(amount) FROM stock_in_hourly WHERE hour > ?1 "
                 "AND hour < ?2",
                 {hour_of_week, "~"});
             raw.run(
                 "SELECT COUNT(*), TOTAL(quantity), TOTAL(total_amount) FROM stock_in WHERE created_at >= ?1 AND "
                 "created_at < ?2",
                 {week, hour_of_week + ";"});
             run_with_offset(movement_page("stock_in", "suppliers", "supplier_id", " WHERE m.created_at >= ?"), {week},
                             0);
         }},
        {"query_stock_out 商品1234", 5, [&] { call("query_stock_out", movement_query("商品1234", "", 0)); },
         [&] {
             // A stock-out matches by its product's name (full-text narrowed), by its customer's
             // name, or by its notes (full-text narrowed). That makes five placeholders in this
             // order.
             const std::string where =
                 " WHERE (m.product_id IN (SELECT p.id FROM products p WHERE (p.rowid IN (SELECT rowid FROM "
                 "products_fts "
                 "WHERE products_fts MATCH ?) AND (kestrova_contains(p.name, ?)))) OR m.customer_id IN (SELECT id FROM "
                 "customers WHERE (kestrova_contains(name, ?))) OR (m.rowid IN (SELECT rowid FROM stock_out_fts WHERE "
                 "stock_out_fts MATCH ?) AND (kestrova_contains(m.notes, ?))))";
             const std::vector<std::string> texts = {"\"商品1234\"", "商品1234", "商品1234", "\"商品1234\"",
                                                     "商品1234"};
             raw.run(("SELECT COUNT(*), TOTAL(m.quantity), TOTAL(m.total_amount) FROM stock_out m" + where).c_str(),
                     texts);
             run_with_offset(movement_page("stock_out", "customers", "customer_id", where), texts, 0);
         }},
        // Two characters: too short for the trigram indexes; products, customers and noted
        // sales are each looked up through an index.
        {"query_stock_out 99", 5, [&] { call("query_stock_out", movement_query("99", "", 0)); },
         [&] {
             // The same three ways to match without full-text search. Sales with empty notes are
             // left out before the notes are checked.
             const std::string where =
                 " WHERE (m.product_id IN (SELECT p.id FROM products p WHERE (kestrova_contains(p.name, ?))) OR "
                 "m.customer_id IN (SELECT id FROM customers WHERE (kestrova_contains(name, ?))) OR m.rowid IN "
                 "(SELECT rowid FROM stock_out WHERE notes <> '' AND (kestrova_contains(notes, ?))))";
             const std::vector<std::string> texts = {"99", "99", "99"};
             raw.run(("SELECT COUNT(*), TOTAL(m.quantity), TOTAL(m.total_amount) FROM stock_out m" + where).c_str(),
                     texts);
             run_with_offset(movement_page("stock_out", "customers", "customer_id", where), texts, 0);
         }},
    };

    // A ratio above 1 means the command took longer than its bare statements: table 3.0 ms over
    // bare 1.5 ms prints 2.00.
    std::printf("\n%-26s %14s %14s %8s\n", "command", "table (ms)", "bare SQL (ms)", "ratio");
    for (const auto* list : {&rows, &queries})
        for (const Row& r : *list) {
            // Alternate the two so that neither profits from the other's warm-up.
            median_ms(1, r.through_table);
            median_ms(1, r.bare);
            // Bare first, then through the table, each after its own single warm-up run above.
            const double bare = median_ms(r.runs, r.bare);
            const double table = median_ms(r.runs, r.through_table);
            std::printf("%-26s %14.3f %14.3f %8.2f\n", r.command, table, bare, table / bare);
        }

    // Sales reports. The shop was filled behind the cost ledger's back, so the first
    // open books the whole history; the second finds the ledger in step.
    {
        // Times the opening of a new state on the same file. The first result is dropped at the
        // end of its statement, and the second is kept for the reports.
        const auto timed_open = [&](const char* what) {
            const auto start = Clock::now();
            auto opened = std::make_unique<kestrova::AppState>(kestrova::Database::open(o.db));
            std::printf("open, %-36s %10.1f ms\n", what,
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            return opened;
        };
        std::printf("\n");
        timed_open("booking the cost of every movement");
        auto reports = timed_open("with the ledger in step");
        // The reports run on this newly opened state, which is first unlocked with the password
        // set earlier.
        kestrova::dispatch(*reports, "unlock", R"({"password":"benchmark password"})");
        // The arguments are joined as text, so from, to and group must contain no characters that
        // need JSON escaping. A failed report ends the program.
        auto report = [&](const char* name, const char* from, const char* to, const char* group) {
            const std::string args =
                std::string(R"({"report":{"from":")") + from + R"(","to":")" + to + R"(","group":")" + group + "\"}}";
            const double ms = median_ms(7, [&] {
                const kestrova::CommandAnswer a = kestrova::dispatch(*reports, name, args);
                if (!a.ok) {
                    std::fprintf(stderr, "%s: %s\n", name, a.body.c_str());
                    std::exit(1);
                }
            });
            std::printf("%-18s %s..%s %-6s %10.1f ms\n", name, from, to, group, ms);
        };
        std::printf("\nreports over the year that holds every movement (median of 7):\n");
        for (const char* group : {"day", "week", "month"})
            report("get_sales_report", "2020-01-01", "2020-12-31", group);
        report("get_top_products", "2020-01-01", "2020-12-31", "day");
        report("get_slow_movers", "2020-01-01", "2020-12-31", "day");
        // A single day, then for slow movers a day after every movement at the default counts.
        report("get_sales_report", "2020-01-03", "2020-01-03", "day");
        report("get_slow_movers", "2021-01-01", "2021-01-01", "day");
    }

    // Backup, restore and CSV: one timed call each, on the same large shop.
    std::error_code ignored_error;
    // One timed call in seconds, for operations too long to repeat.
    auto once_s = [](const std::function<void()>& f) {
        const auto start = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Adds "path" to whatever fields the caller passes, such as the CSV kind.
    auto path_args = [&](const std::filesystem::path& path, Json more = Json::object()) {
        more["path"] = path.string();
        return more.dump();
    };
    std::printf("\n%-44s %10s\n", "backup, restore and CSV", "time (s)");
    const auto backup_file = dir / "backup.db";
    // The size of the backup file is printed in MiB, dividing by 1 << 20.
    const double backup_s = once_s([&] { call("backup_database", path_args(backup_file)); });
    std::printf("%-44s %10.2f  (%.0f MiB)\n", "backup_database", backup_s,
                static_cast<double>(std::filesystem::file_size(backup_file)) / (1 << 20));
    long steps = 0;
    // Counts the step answers that report finished as false. The printed count adds one for the
    // final step that ends the task.
    const double stepped = once_s([&] {
        call("start_task", Json{{"task", {{"type", "backup"}, {"path", (dir / "stepped.db").string()}}}}.dump());
        while (Json::parse(kestrova::dispatch(state, "step_task", "{}").body)["finished"] == false) ++steps;
    });
    std::printf("%-44s %10.2f  (%ld progress steps)\n", "backup through start_task/step_task", stepped, steps + 1);
    // Each export writes <kind>.csv in the run directory. The products file written here is the
    // one the import below reads, so the import must follow this loop.
    for (const char* kind : {"products", "suppliers", "stock_in", "stock_out"}) {
        const auto file = dir / (std::string(kind) + ".csv");
        const double t = once_s([&] { call("export_csv", path_args(file, {{"kind", kind}})); });
        std::printf("%-44s %10.2f  (%.0f MiB)\n", ("export_csv " + std::string(kind)).c_str(), t,
                    static_cast<double>(std::filesystem::file_size(file)) / (1 << 20));
    }
    {
        // The exported catalogue into new books: preview, then insert all, then update all.
        kestrova::AppState fresh(kestrova::Database::open((dir / "import.db").string()));
        // The import goes into a database of its own, with the same password set.
        kestrova::dispatch(fresh, "setup_master_password", R"({"password":"benchmark password"})");
        const std::string products = path_args(dir / "products.csv", {{"kind", "products"}});
        // Unlike `call`, a failed import is printed and the run goes on.
        auto import = [&](const char* name, const char* label, const std::string& args) {
            const double t = once_s([&] {
                const kestrova::CommandAnswer a = kestrova::dispatch(fresh, name, args);
                if (!a.ok) std::fprintf(stderr, "%s: %s\n", name, a.body.c_str());
            });
            std::printf("%-44s %10.2f\n", (std::string(name) + " products" + label).c_str(), t);
        };
        import("preview_csv_import", "", products);
        import("import_csv", ", all new",
               path_args(dir / "products.csv", {{"kind", "products"},
                                                { "on_existing",
                                                  "skip" }}));
        import("import_csv", ", all updated",
               path_args(dir / "products.csv", {{"kind", "products"},
                                                { "on_existing",
                                                  "update" }}));
    }
    // Restores the file backed up above onto the large database.
    std::printf("%-44s %10.2f\n", "restore_database (with its automatic backup)",
                once_s([&] { call("restore_database", path_args(backup_file)); }));
    // Removes any backups folder in the run directory, ignoring errors such as its absence, before
    // the timed unlock.
    std::filesystem::remove_all(dir / "backups", ignored_error);
    std::printf("%-44s %10.2f\n", "unlock taking the day's automatic backup",
                once_s([&] { call("unlock", R"({"password":"benchmark password"})"); }));
    // The run directory goes, with the default database in it. A file given by --db outside it is
    // left in place.
    std::filesystem::remove_all(dir, ignored_error);
    return 0;
}
