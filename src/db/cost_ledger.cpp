/*
 * Keeps a moving-average unit cost per product and stores the cost of each sale at that average.
 * prepare, inside one transaction, creates the cost tables and a trigger that seeds new products
 * at their buy price, and adds stock_out.cost_amount when it is absent. Whenever the ledger's
 * counts disagree with the tables, it replays all stored history through rebuild. After that,
 * record and record_reversal update the averages one movement at a time; record also bumps the
 * ledger counts, so movements written without it are caught by the next prepare.
 */
#include "db/cost_ledger.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"

namespace kestrova::cost_ledger {

using sqlite::Statement;

namespace {

// cost_ledger holds a single row (CHECK id = 1) with the number of purchases and sales already
// accounted for; product_costs rows go away with their product through the cascade.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS product_costs (
    product_id TEXT PRIMARY KEY REFERENCES products(id) ON DELETE CASCADE,
    avg_cost REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS cost_ledger (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    stock_in_count INTEGER NOT NULL,
    stock_out_count INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS product_costs_on_create AFTER INSERT ON products
BEGIN
    INSERT OR REPLACE INTO product_costs (product_id, avg_cost) VALUES (new.id, new.buy_price);
END;
)sql";

// The report's scans read these indexes only, never the rows: by date for the
// period sums, by product for best sellers over long periods and for slow movers.
constexpr const char* kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_stock_out_report ON stock_out(created_at, quantity, total_amount, cost_amount);
CREATE INDEX IF NOT EXISTS idx_stock_in_report ON stock_in(created_at, total_amount);
CREATE INDEX IF NOT EXISTS idx_stock_out_product_report
    ON stock_out(product_id, created_at, quantity, total_amount, cost_amount);
)sql";

// A weighted average. Example: stock 10 at 5.0, buying 5 for 40 gives (50 + 40) / 15 = 6.0. With
// no positive stock before, the old average carries no weight, and the purchase's unit price,
// total / quantity, becomes the average.
double next_average(double stock_before, double average, double quantity, double total) {
    if (quantity <= 0) return average;
    if (stock_before <= 0) return total / quantity;
    return (stock_before * average + total) / (stock_before + quantity);
}

// True when the ledger accounts for exactly the stored movements and products.
bool ledger_matches(sqlite3* db) {
    // A missing ledger row becomes -1, which no count equals, so a database without a ledger row
    // always rebuilds.
    Statement s(db,
                "SELECT (SELECT COUNT(*) FROM stock_in) = COALESCE((SELECT stock_in_count FROM cost_ledger), -1)\n"
                "   AND (SELECT COUNT(*) FROM stock_out) = COALESCE((SELECT stock_out_count FROM cost_ledger), -1)\n"
                "   AND (SELECT COUNT(*) FROM products) = (SELECT COUNT(*) FROM product_costs)");
    return s.step() && s.integer(0) != 0;
}

// The average once a stock-in of `quantity` and `total` is taken back from the stock
// `stock_after`: the value that purchase added leaves with it. Without stock left, or
// where the stored history gives no positive value (a later average moved past it),
// the average stays.
double average_without(double stock_after, double average, double quantity, double total) {
    if (quantity <= 0 || stock_after <= 0) return average;
    // Reversing the example at next_average: stock after 10, average 6.0, taking back 5 bought for
    // 40 gives (15 × 6 − 40) / 10 = 5.0.
    const double value = (stock_after + quantity) * average - total;
    return value >= 0 ? value / stock_after : average;
}

struct ProductState {
    double stock = 0, average = 0;
    bool stored = false;  // the product exists (orphaned movements get no cost row)
};

void rebuild(sqlite3* db) {
    // The map is keyed by product id. Each product starts from its stock before any recorded
    // movement, at its buy price: the query undoes purchases and sales from the current stock and
    // redoes what the reversals undid.
    std::unordered_map<std::string, ProductState> products;
    {
        // Each product's stock before its first recorded movement, at its buy price.
        Statement s(db,
                    "SELECT p.id, p.buy_price, p.stock\n"
                    "  - COALESCE((SELECT SUM(quantity) FROM stock_in WHERE product_id = p.id), 0)\n"
                    "  + COALESCE((SELECT SUM(quantity) FROM stock_out WHERE product_id = p.id), 0)\n"
                    "  + COALESCE((SELECT SUM(m.quantity) FROM reversals r JOIN stock_in m\n"
                    "              ON r.kind = 'in' AND m.id = r.movement_id WHERE m.product_id = p.id), 0)\n"
                    "  - COALESCE((SELECT SUM(m.quantity) FROM reversals r JOIN stock_out m\n"
                    "              ON r.kind = 'out' AND m.id = r.movement_id WHERE m.product_id = p.id), 0)\n"
                    "FROM products p");
        while (s.step()) products[s.text(0)] = ProductState{s.real(2), s.real(1), true};
    }

    // Both directions and the reversals in time order, merged here; each scan follows
    // an index. Within one second: purchases, then sales, then reversals.
    Statement in(db,
                 "SELECT rowid, product_id, quantity, total_amount, created_at, id FROM stock_in "
                 "ORDER BY created_at, rowid");
    Statement out(db,
                  "SELECT rowid, product_id, quantity, total_amount, created_at, id FROM stock_out "
                  "ORDER BY created_at, rowid");
    Statement rev(db,
                  "SELECT r.kind, m.product_id, m.quantity, m.total_amount, r.created_at, m.id FROM reversals r\n"
                  "JOIN stock_in m ON r.kind = 'in' AND m.id = r.movement_id\n"
                  "UNION ALL\n"
                  "SELECT r.kind, m.product_id, m.quantity, m.total_amount, r.created_at, m.id FROM reversals r\n"
                  "JOIN stock_out m ON r.kind = 'out' AND m.id = r.movement_id\n"
                  "ORDER BY 5");
    // The three cursors are merged by created_at; each pass takes the earliest current row and
    // steps only that cursor.
    bool in_row = in.step(), out_row = out.step(), rev_row = rev.step();
    std::int64_t in_count = 0, out_count = 0;
    std::vector<std::pair<std::int64_t, double>> sale_costs;
    std::unordered_map<std::string, double> cost_of_sale;  // by stock_out id, for their reversals
    while (in_row || out_row || rev_row) {
        const auto before = [](bool row, Statement& a, bool other, Statement& b) {
            // created_at is compared as text. A cursor whose rival is exhausted wins, and ties go
            // to this cursor, which, with the calls below, orders a purchase before a sale before
            // a reversal.
            return row && (!other || a.text(4) <= b.text(4));
        };
        const bool take_in = before(in_row, in, out_row, out) && before(in_row, in, rev_row, rev);
        const bool take_out = !take_in && before(out_row, out, rev_row, rev);
        Statement& m = take_in ? in : take_out ? out : rev;
        // operator[] makes a default entry, with stored false, for an id no longer in products;
        // its movements still replay, but no cost row is written for it.
        ProductState& p = products[m.text(1)];
        const double quantity = m.real(2);
        if (take_in) {
            p.average = next_average(p.stock, p.average, quantity, m.real(3));
            p.stock += quantity;
            ++in_count;
            in_row = in.step();
        } else if (take_out) {
            // A sale costs its quantity at the average current at that point and does not change
            // the average.
            const double cost = quantity * p.average;
            sale_costs.emplace_back(m.integer(0), cost);
            // The cost is kept by the sale's id so that a later reversal of the sale returns its
            // goods at this same cost.
            cost_of_sale[m.text(5)] = cost;
            p.stock -= quantity;
            ++out_count;
            out_row = out.step();
        } else {
            if (m.text(0) == "in") {
                // Stock is reduced first because average_without takes the stock after the
                // purchase leaves.
                p.stock -= quantity;
                p.average = average_without(p.stock, p.average, quantity, m.real(3));
            } else {
                // A reversed sale is treated as buying the goods back at the cost they left with.
                p.average = next_average(p.stock, p.average, quantity, cost_of_sale[m.text(5)]);
                p.stock += quantity;
            }
            rev_row = rev.step();
        }
    }

    Statement write_sale(db, "UPDATE stock_out SET cost_amount = ?2 WHERE rowid = ?1");
    for (const auto& [rowid, cost] : sale_costs) write_sale.reset().bind(1, rowid).bind(2, cost).execute();
    // The table is rebuilt from scratch for stored products only, so orphaned ids never get a row.
    sqlite::execute_batch(db, "DELETE FROM product_costs");
    Statement write_cost(db, "INSERT INTO product_costs (product_id, avg_cost) VALUES (?1, ?2)");
    for (const auto& [id, p] : products)
        if (p.stored) write_cost.reset().bind(1, id).bind(2, p.average).execute();
    Statement write_ledger(db,
                           "INSERT OR REPLACE INTO cost_ledger (id, stock_in_count, stock_out_count) VALUES (1, ?1, "
                           "?2)");
    // The counts are the rows replayed, which ledger_matches later compares with COUNT(*) of each
    // table.
    write_ledger.bind(1, in_count).bind(2, out_count).execute();
}

}  // namespace

void prepare(sqlite3* db) {
    sqlite::Transaction tx(db);
    sqlite::execute_batch(db, kTables);
    // The column must exist before rebuild writes it and before kIndexes, which index it.
    if (!sqlite::has_column(db, "stock_out", "cost_amount"))
        sqlite::execute_batch(db, "ALTER TABLE stock_out ADD COLUMN cost_amount REAL");
    if (!ledger_matches(db)) rebuild(db);
    sqlite::execute_batch(db, kIndexes);
    tx.commit();
}

void record(sqlite3* db, MovementKind kind, const std::string& id, const CreateMovementRequest& r,
            double total_amount) {
    // record runs after the movement has changed p.stock, so for a purchase stock − quantity is
    // the stock before it. Without a cost row, the buy price is used as the average.
    Statement now(db,
                  "SELECT p.stock, COALESCE(c.avg_cost, p.buy_price) FROM products p\n"
                  "LEFT JOIN product_costs c ON c.product_id = p.id WHERE p.id = ?1");
    now.bind(1, r.product_id);
    if (!now.step()) return;  // the movement itself has already failed without its product
    const double stock = now.real(0), average = now.real(1);
    if (kind == MovementKind::In) {
        Statement s(db,
                    "INSERT INTO product_costs (product_id, avg_cost) VALUES (?1, ?2)\n"
                    "ON CONFLICT (product_id) DO UPDATE SET avg_cost = excluded.avg_cost");
        s.bind(1, r.product_id).bind(2, next_average(stock - r.quantity, average, r.quantity, total_amount));
        s.execute();
        // This keeps the ledger count in step with stock_in, so ledger_matches still holds at the
        // next prepare.
        sqlite::execute_batch(db, "UPDATE cost_ledger SET stock_in_count = stock_in_count + 1");
    } else {
        Statement s(db, "UPDATE stock_out SET cost_amount = ?2 WHERE id = ?1");
        // Sales leave the average unchanged; only their cost is stored.
        s.bind(1, id).bind(2, r.quantity * average).execute();
        sqlite::execute_batch(db, "UPDATE cost_ledger SET stock_out_count = stock_out_count + 1");
    }
}

void record_reversal(sqlite3* db, MovementKind kind, const std::string& movement_id) {
    // Like record, this reads the stock after the reversal has been applied.
    Statement now(db, kind == MovementKind::In
                          ? "SELECT p.id, p.stock, COALESCE(c.avg_cost, p.buy_price), m.quantity, m.total_amount\n"
                            "FROM stock_in m JOIN products p ON p.id = m.product_id\n"
                            "LEFT JOIN product_costs c ON c.product_id = p.id WHERE m.id = ?1"
                          : "SELECT p.id, p.stock, COALESCE(c.avg_cost, p.buy_price), m.quantity,\n"
                            "COALESCE(m.cost_amount, m.quantity * COALESCE(c.avg_cost, p.buy_price))\n"
                            "FROM stock_out m JOIN products p ON p.id = m.product_id\n"
                            "LEFT JOIN product_costs c ON c.product_id = p.id WHERE m.id = ?1");
    now.bind(1, movement_id);
    if (!now.step()) return;
    const double stock = now.real(1), average = now.real(2), quantity = now.real(3);
    // A sale written without the ledger has no cost; it comes back at the average.
    const double value = now.real(4);
    // A returned sale re-enters at its stored cost, as in rebuild. The counts are untouched
    // because rebuild replays reversals from their own table.
    const double next = kind == MovementKind::In ? average_without(stock, average, quantity, value)
                                                 : next_average(stock - quantity, average, quantity, value);
    Statement s(db,
                "INSERT INTO product_costs (product_id, avg_cost) VALUES (?1, ?2)\n"
                "ON CONFLICT (product_id) DO UPDATE SET avg_cost = excluded.avg_cost");
    s.bind(1, now.text(0)).bind(2, next).execute();
}

}  // namespace kestrova::cost_ledger
