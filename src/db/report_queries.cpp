#include "db/report_queries.hpp"

#include <string>

#include "db/sqlite.hpp"

namespace kestrova::report_queries {

using sqlite::Statement;

namespace {

// Over a long period most sales fall inside it, and one pass over the product-ordered
// index groups them without a sort; over a short one the date index finds the few.
bool spans_long_period(const UtcRange& range) {
    const auto begin = parse_calendar_day(range.begin.substr(0, 10));
    const auto end = parse_calendar_day(range.end.substr(0, 10));
    return begin && end && *end - *begin > std::chrono::days{31};
}

}  // namespace

std::vector<PeriodTotals> period_totals(sqlite3* db, const std::vector<UtcRange>& ranges) {
    Statement sales(db,
                    "SELECT COUNT(*), COALESCE(SUM(quantity), 0), COALESCE(SUM(total_amount), 0),\n"
                    "COALESCE(SUM(cost_amount), 0)\n"
                    "FROM stock_out WHERE created_at >= ?1 AND created_at < ?2");
    Statement purchases(
        db, "SELECT COALESCE(SUM(total_amount), 0) FROM stock_in WHERE created_at >= ?1 AND created_at < ?2");
    std::vector<PeriodTotals> out;
    out.reserve(ranges.size());
    for (const UtcRange& r : ranges) {
        PeriodTotals t;
        sales.reset().bind(1, r.begin).bind(2, r.end).step();
        t.sales_count = sales.integer(0);
        t.units_sold = sales.real(1);
        t.revenue = sales.real(2);
        t.cogs = sales.real(3);
        purchases.reset().bind(1, r.begin).bind(2, r.end).step();
        t.purchases = purchases.real(0);
        out.push_back(t);
    }
    return out;
}

TopProducts top_products(sqlite3* db, const UtcRange& range, std::int64_t limit) {
    Statement s(
        db, std::string("WITH s AS MATERIALIZED (\n"
                        "  SELECT product_id, SUM(quantity) AS units, SUM(total_amount) AS revenue,\n"
                        "         COALESCE(SUM(cost_amount), 0) AS cogs\n"
                        "  FROM stock_out ") +
                (spans_long_period(range) ? "INDEXED BY idx_stock_out_product_report " : "") +
                "WHERE created_at >= ?1 AND created_at < ?2 GROUP BY product_id),\n"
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
    while (s.step()) {
        ProductSales p{s.text(1), s.text(2), s.text(3), s.text(4), s.real(5), s.real(6), s.real(7), 0, 0};
        p.gross_profit = p.revenue - p.cogs;
        p.margin = p.revenue != 0 ? p.gross_profit / p.revenue : 0;
        (s.integer(0) == 0 ? out.by_revenue : out.by_gross_profit).push_back(std::move(p));
    }
    return out;
}

std::vector<SlowMover> slow_movers(sqlite3* db, const UtcRange& range) {
    Statement s(db,
                "SELECT p.id, p.name, p.category, p.unit, p.stock, p.stock * COALESCE(c.avg_cost, p.buy_price),\n"
                "  COALESCE((SELECT MAX(o.created_at) FROM stock_out o\n"
                "            WHERE o.product_id = p.id AND o.created_at < ?1), '')\n"
                "FROM products p LEFT JOIN product_costs c ON c.product_id = p.id\n"
                "WHERE p.stock > 0 AND NOT EXISTS (SELECT 1 FROM stock_out o\n"
                "  WHERE o.product_id = p.id AND o.created_at >= ?1 AND o.created_at < ?2)\n"
                "ORDER BY 6 DESC, p.name, p.id");
    s.bind(1, range.begin).bind(2, range.end);
    std::vector<SlowMover> out;
    while (s.step())
        out.push_back(SlowMover{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4), s.real(5), s.text(6)});
    return out;
}

}  // namespace kestrova::report_queries
