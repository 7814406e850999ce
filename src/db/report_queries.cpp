/*
 * Builds the sales report figures from stock_out, stock_in, reversals, products and product_costs
 * with prepared statements on a connection the caller already holds. Each query places a movement
 * in a range by its own created_at against the range's half-open [begin, end) bounds, which are
 * bound as text, and takes off the movements listed in reversals. period_totals reuses four
 * statements across all ranges. top_products builds one statement whose index hint depends on the
 * range's length. slow_movers adds the reversal filter only when some sale has been reversed.
 */
#include "db/report_queries.hpp"

#include <string>

#include "db/sqlite.hpp"

namespace kestrova::report_queries {

using sqlite::Statement;

namespace {

// Over a long period most sales fall inside it, and one pass over the product-ordered
// index groups them without a sort; over a short one the date index finds the few.
bool spans_long_period(const UtcRange& range) {
    // Only the first ten characters, the calendar day, are parsed, so the time of day never moves
    // a range across the threshold. If either day fails to parse, the function returns false and
    // no index is forced.
    const auto begin = parse_calendar_day(range.begin.substr(0, 10));
    const auto end = parse_calendar_day(range.end.substr(0, 10));
    // The test is strictly more than 31 days: days 32 apart take the product index, and days
    // exactly 31 apart keep the planner's own choice.
    return begin && end && *end - *begin > std::chrono::days{31};
}

}  // namespace

std::vector<PeriodTotals> period_totals(sqlite3* db, const std::vector<UtcRange>& ranges) {
    // The four statements are prepared once and only reset and rebound per range, so twelve ranges
    // cost four prepares rather than forty-eight.
    Statement sales(db,
                    "SELECT COUNT(*), COALESCE(SUM(quantity), 0), COALESCE(SUM(total_amount), 0),\n"
                    "COALESCE(SUM(cost_amount), 0)\n"
                    "FROM stock_out WHERE created_at >= ?1 AND created_at < ?2");
    Statement purchases(
        db, "SELECT COALESCE(SUM(total_amount), 0) FROM stock_in WHERE created_at >= ?1 AND created_at < ?2");
    // Reversed movements are no purchases or sales: the sums of the few reversed ones
    // of the range (by the movement's own time) are taken off.
    Statement reversed_sales(db,
                             "SELECT COUNT(*), TOTAL(m.quantity), TOTAL(m.total_amount), TOTAL(m.cost_amount)\n"
                             "FROM reversals r JOIN stock_out m ON r.kind = 'out' AND m.id = r.movement_id\n"
                             "WHERE m.created_at >= ?1 AND m.created_at < ?2");
    // TOTAL yields 0.0 rather than NULL when no reversed purchase falls in the range, so real(0)
    // always has a number to read.
    Statement reversed_purchases(db,
                                 "SELECT TOTAL(m.total_amount)\n"
                                 "FROM reversals r JOIN stock_in m ON r.kind = 'in' AND m.id = r.movement_id\n"
                                 "WHERE m.created_at >= ?1 AND m.created_at < ?2");
    std::vector<PeriodTotals> out;
    out.reserve(ranges.size());
    for (const UtcRange& r : ranges) {
        PeriodTotals t;
        // reset keeps the old bindings, but both are overwritten here. step runs once because an
        // aggregate without GROUP BY yields exactly one row, even for an empty range, where
        // COALESCE turns the NULL sums into 0.
        sales.reset().bind(1, r.begin).bind(2, r.end).step();
        t.sales_count = sales.integer(0);
        t.units_sold = sales.real(1);
        t.revenue = sales.real(2);
        t.cogs = sales.real(3);
        purchases.reset().bind(1, r.begin).bind(2, r.end).step();
        t.purchases = purchases.real(0);
        reversed_sales.reset().bind(1, r.begin).bind(2, r.end).step();
        // Example: five sales in the range with revenue 100, one of them reversed with revenue 20,
        // give sales_count 4 and revenue 80.
        t.sales_count -= reversed_sales.integer(0);
        t.units_sold -= reversed_sales.real(1);
        t.revenue -= reversed_sales.real(2);
        t.cogs -= reversed_sales.real(3);
        reversed_purchases.reset().bind(1, r.begin).bind(2, r.end).step();
        t.purchases -= reversed_purchases.real(0);
        out.push_back(t);
    }
    return out;
}

TopProducts top_products(sqlite3* db, const UtcRange& range, std::int64_t limit) {
    // a and s are materialized so the sales are grouped once and both ranked lists read the same
    // netted rows. A product with three sales, all three reversed, has a.n equal to r.n and is
    // left out.
    Statement s(
        db, std::string("WITH a AS MATERIALIZED (\n"
                        "  SELECT product_id, COUNT(*) AS n, SUM(quantity) AS units, SUM(total_amount) AS revenue,\n"
                        "         COALESCE(SUM(cost_amount), 0) AS cogs\n"
                        "  FROM stock_out ") +
                (spans_long_period(range) ? "INDEXED BY idx_stock_out_product_report " : "") +
                "WHERE created_at >= ?1 AND created_at < ?2 GROUP BY product_id),\n"
                // The reversed sales of the range, taken off; a product all of whose sales
                // were reversed drops out.
                "r AS (\n"
                "  SELECT m.product_id, COUNT(*) AS n, TOTAL(m.quantity) AS units, TOTAL(m.total_amount) AS revenue,\n"
                "         TOTAL(m.cost_amount) AS cogs\n"
                "  FROM reversals v JOIN stock_out m ON v.kind = 'out' AND m.id = v.movement_id\n"
                "  WHERE m.created_at >= ?1 AND m.created_at < ?2 GROUP BY m.product_id),\n"
                "s AS MATERIALIZED (\n"
                "  SELECT a.product_id, a.units - COALESCE(r.units, 0) AS units,\n"
                "         a.revenue - COALESCE(r.revenue, 0) AS revenue, a.cogs - COALESCE(r.cogs, 0) AS cogs\n"
                "  FROM a LEFT JOIN r ON r.product_id = a.product_id WHERE a.n > COALESCE(r.n, 0)),\n"
                "t AS (\n"
                "  SELECT 0 AS list, * FROM (SELECT * FROM s ORDER BY revenue DESC, product_id LIMIT ?3)\n"
                "  UNION ALL\n"
                "  SELECT 1, * FROM (SELECT * FROM s ORDER BY revenue - cogs DESC, product_id LIMIT ?3))\n"
                "SELECT t.list, t.product_id, COALESCE(p.name, '已删除'), COALESCE(p.category, ''),\n"
                "       COALESCE(p.unit, ''), t.units, t.revenue, t.cogs\n"
                "FROM t LEFT JOIN products p ON p.id = t.product_id\n"
                "ORDER BY t.list, CASE t.list WHEN 0 THEN t.revenue ELSE t.revenue - t.cogs END DESC, t.product_id");
    s.bind(1, range.begin).bind(2, range.end).bind(3, limit);
    TopProducts out;
    // ?3 caps each of the two lists separately, so up to twice limit rows come back. A product may
    // appear in both lists, and column 0 routes each row.
    while (s.step()) {
        ProductSales p{s.text(1), s.text(2), s.text(3), s.text(4), s.real(5), s.real(6), s.real(7), 0, 0};
        p.gross_profit = p.revenue - p.cogs;
        // Margin is gross profit over revenue, and 0 when revenue is 0: revenue 200 and cogs 150
        // give gross profit 50 and margin 0.25.
        p.margin = p.revenue != 0 ? p.gross_profit / p.revenue : 0;
        (s.integer(0) == 0 ? out.by_revenue : out.by_gross_profit).push_back(std::move(p));
    }
    return out;
}

std::vector<SlowMover> slow_movers(sqlite3* db, const UtcRange& range) {
    // A reversed sale is no sale. The test costs a row lookup per sale, so it is made
    // only when some sale has been reversed; the statement is otherwise the index walk.
    Statement any(db, "SELECT EXISTS (SELECT 1 FROM reversals WHERE kind = 'out')");
    // EXISTS always yields exactly one row holding 0 or 1.
    any.step();
    const std::string kept =
        any.integer(0) != 0 ? " AND o.id NOT IN (SELECT movement_id FROM reversals WHERE kind = 'out')" : "";
    // Column six is stock times the average cost, or times the buy price when product_costs has no
    // row. The last sale is sought before ?1 only and comes back as an empty string when there is
    // none.
    Statement s(db,
                "SELECT p.id, p.name, p.category, p.unit, p.stock, p.stock * COALESCE(c.avg_cost, p.buy_price),\n"
                "  COALESCE((SELECT MAX(o.created_at) FROM stock_out o\n"
                "            WHERE o.product_id = p.id AND o.created_at < ?1" +
                    kept +
                    "), '')\n"
                    "FROM products p LEFT JOIN product_costs c ON c.product_id = p.id\n"
                    "WHERE p.stock > 0 AND NOT EXISTS (SELECT 1 FROM stock_out o\n"
                    "  WHERE o.product_id = p.id AND o.created_at >= ?1 AND o.created_at < ?2" +
                    kept +
                    ")\n"
                    "ORDER BY 6 DESC, p.name, p.id");
    s.bind(1, range.begin).bind(2, range.end);
    std::vector<SlowMover> out;
    while (s.step())
        out.push_back(SlowMover{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4), s.real(5), s.text(6)});
    return out;
}

}  // namespace kestrova::report_queries
