// Corrections (冲销) and retired products (停用) through the command table.
#include <map>
#include <random>
#include <tuple>

#include "support.hpp"

namespace kestrova::test {
namespace {

// Wraps the movement id and reason under a "reversal" key, as both reverse commands expect; the
// default reason is not blank, so callers pass one only to test empty or blank reasons.
Json reversal(const std::string& movement_id, const std::string& reason = "数量录错") {
    return {{"reversal", {{"movement_id", movement_id}, {"reason", reason}}}};
}

// Arguments for set_product_retired: true hides the product and false brings it back.
Json retirement(const std::string& id, bool retired) {
    return {{"retirement", {{"id", id}, {"retired", retired}}}};
}

// The limit of 1000 keeps every row of these small tests on one page. There is no show_retired
// key, so this is the default listing that leaves retired products out.
Json product_query(const std::string& text = "", bool low_stock_only = false) {
    return {{"text", text}, {"sort", "updated_at"}, {"desc", true},
            {"offset", 0},  {"limit", 1000},        {"low_stock_only", low_stock_only}};
}

// The filters are all empty. with_reversals is set only when asked, so plain queries test the
// absent key. The result is wrapped under "query" to pass as arguments as is.
Json movement_query(bool with_reversals, const std::string& product_id = "") {
    Json q = {{"text", ""}, {"product_id", product_id}, {"from", ""}, {"to", ""}, {"offset", 0}, {"limit", 1000}};
    if (with_reversals) q["with_reversals"] = true;
    return {{"query", q}};
}

class ReversalsTest : public BackendTest {
protected:
    void SetUp() override { setup(); }

    // Everything a reversal may write: stock and time of every product, the costs,
    // the reversals and both movement tables.
    std::string books() {
        // Compares whole snapshots, so any write by a command shows up as a difference.
        // product_costs may have no rows, and group_concat then gives NULL, which would turn the
        // whole || chain NULL; hence the COALESCE.
        return sql_text(
            "SELECT (SELECT group_concat(id || ':' || stock || ':' || updated_at, ',') FROM products) || '|' ||"
            " (SELECT COALESCE(group_concat(product_id || ':' || avg_cost, ','), '') FROM product_costs) || '|' ||"
            " (SELECT COUNT(*) FROM reversals) || '|' ||"
            " (SELECT group_concat(id || quantity || total_amount || created_at, ',') FROM stock_in) || '|' ||"
            " (SELECT group_concat(id || quantity || total_amount || cost_amount || created_at, ',') FROM stock_out)");
    }
    // The id is pasted into the SQL text, so it must not hold a quote.
    double stock(const std::string& id) {
        return std::stod(sql_text("SELECT stock FROM products WHERE id = '" + id + "'"));
    }
};

TEST_F(ReversalsTest, EachRefusalAnswersItsTextAndWritesNothing) {
    // Stock 10 + 5 bought − 12 sold leaves 3. The kept pair adds and removes 1 and is reversed
    // again (−1, then +1), so stock is 3 again for the case that needs 5.
    const std::string tea = product("茶", 10, 4)["id"];
    const std::string bought = stock_in(tea, 5, 6)["id"];
    const std::string sold = stock_out(tea, 12, 10)["id"];  // leaves 3, fewer than the 5 bought
    const std::string kept_in = stock_in(tea, 1, 6)["id"];
    const std::string kept_out = stock_out(tea, 1, 10)["id"];
    ok("reverse_stock_in", reversal(kept_in));
    ok("reverse_stock_out", reversal(kept_out));
    // Pins the update time so that a refused command touching a product would change books().
    sql("UPDATE products SET updated_at = '2000-01-01 00:00:00'");

    struct Case {
        const char* name;
        std::string command;
        Json args;
        std::string text;
    };
    // The two "already reversed" texts embed the reversals' created_at, read here before the loop
    // runs.
    const std::vector<Case> cases = {
        {"unknown stock-in", "reverse_stock_in", reversal("no-such-id"), "未找到记录: no-such-id"},
        {"a sale is no stock-in", "reverse_stock_in", reversal(sold), "未找到记录: " + sold},
        {"a purchase is no sale", "reverse_stock_out", reversal(bought), "未找到记录: " + bought},
        {"stock-in already reversed", "reverse_stock_in", reversal(kept_in),
         "冲销失败: 该入库记录已于 " + sql_text("SELECT created_at FROM reversals WHERE kind = 'in'") + " 冲销"},
        {"stock-out already reversed", "reverse_stock_out", reversal(kept_out),
         "冲销失败: 该出库记录已于 " + sql_text("SELECT created_at FROM reversals WHERE kind = 'out'") + " 冲销"},
        {"stock would end below 0", "reverse_stock_in", reversal(bought), "库存不足: 库存不足，当前: 3, 需出: 5"},
        {"empty reason", "reverse_stock_out", reversal(sold, ""), "冲销失败: 请填写冲销原因"},
        {"blank reason", "reverse_stock_out", reversal(sold, " \t\u3000\n "), "冲销失败: 请填写冲销原因"},
        {"reason missing",
         "reverse_stock_out",
         {{"reversal", {{"movement_id", sold}}}},
         "invalid args `reversal` for command `reverse_stock_out`: missing field `reason`"},
        {"id not text",
         "reverse_stock_in",
         {{"reversal", {{"movement_id", 7}, {"reason", "x"}}}},
         "invalid args `reversal` for command `reverse_stock_in`: invalid type for field `movement_id`: a number, "
         "expected a string"},
    };
    // Taken once: every refusal, including the ones after earlier refusals, must leave the same
    // snapshot.
    const std::string before = books();
    for (const Case& c : cases) {
        EXPECT_EQ(err(c.command, c.args), c.text) << c.name;
        EXPECT_EQ(books(), before) << c.name;
    }
    // Reversing the sale would succeed here (3 + 12), so the lock text shows the lock is checked
    // before any work, and books() below shows nothing was written.
    ok("lock");
    for (const char* command : {"reverse_stock_in", "reverse_stock_out"})
        EXPECT_EQ(err(command, reversal(sold)), "应用已锁定") << command;
    EXPECT_EQ(err("get_reversals"), "应用已锁定");
    EXPECT_EQ(err("set_product_retired", retirement(tea, true)), "应用已锁定");
    EXPECT_EQ(books(), before);
}

TEST_F(ReversalsTest, ReversingASaleReturnsItsStockAndKeepsBothEntries) {
    const std::string tea = product("茶", 10, 4)["id"];
    // Stock goes from 10 to 7, and reversing the sale brings it back to 10.
    const Json sale = stock_out(tea, 3, 10);
    const Json listed = ok("get_stock_out_records");
    // An old time, so the check below can see that the reversal touches updated_at.
    sql("UPDATE products SET updated_at = '2000-01-01 00:00:00'");

    // The padded reason checks that spaces around it are trimmed before it is stored and returned.
    const Json r = ok("reverse_stock_out", reversal(sale["id"], "  客户退单  "));
    // Five fields: id, kind, movement_id, reason and created_at.
    EXPECT_EQ(r.size(), 5u);
    EXPECT_EQ(r["kind"], "out");
    EXPECT_EQ(r["movement_id"], sale["id"]);
    EXPECT_EQ(r["reason"], "客户退单");  // trimmed
    // 36 characters is the length of a hyphenated UUID, and 19 that of "YYYY-MM-DD HH:MM:SS", as
    // in the times used elsewhere.
    EXPECT_EQ(r["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(r["created_at"].get<std::string>().size(), 19u);
    EXPECT_EQ(stock(tea), 10);
    EXPECT_NE(sql_text("SELECT updated_at FROM products"), "2000-01-01 00:00:00");
    // The record list, compared whole with the one taken before, shows the sale row is neither
    // removed nor edited.
    EXPECT_EQ(ok("get_stock_out_records"), listed);  // the sale itself is unchanged
    EXPECT_EQ(ok("get_reversals"), Json::array({r}));
    EXPECT_EQ(sql_text("SELECT created_at FROM reversals"), r["created_at"]);

    // The list query marks it when asked, and leaves it out of the sums in any case.
    const Json plain = ok("query_stock_out", movement_query(false));
    EXPECT_EQ(plain["rows"], listed);
    EXPECT_EQ(plain["total"], 1);
    EXPECT_EQ(plain["total_quantity"], 0.0);
    EXPECT_EQ(plain["total_amount"], 0.0);
    // reversed_count appears only when with_reversals is asked for.
    EXPECT_FALSE(plain.contains("reversed_count"));
    const Json marked = ok("query_stock_out", movement_query(true));
    EXPECT_EQ(marked["reversed_count"], 1);
    EXPECT_EQ(marked["rows"][0]["reversal"],
              Json({{"id", r["id"]}, {"reason", "客户退单"}, {"created_at", r["created_at"]}}));
    // The sale's reversal must not be counted on the stock-in page.
    const Json in_page = ok("query_stock_in", movement_query(true));
    EXPECT_EQ(in_page["reversed_count"], 0);
}

// Rows: tea 1 × 2 = 2, tea 10 × 2 = 20 (reversed), rice 4 × 3 = 12. total counts all 3 rows, while
// the sums keep only 1 + 4 = 5 units and 2 + 12 = 14.
TEST_F(ReversalsTest, ListSumsLeaveOutReversedMovementsUnderEveryFilter) {
    const std::string tea = product("茶", 100, 1)["id"];
    const std::string rice = product("大米", 100, 1)["id"];
    stock_in(tea, 1, 2);
    const Json wrong = stock_in(tea, 10, 2);
    stock_in(rice, 4, 3);
    ok("reverse_stock_in", reversal(wrong["id"]));
    // Returns (total, total_quantity, total_amount) for a query with the given filters.
    const auto sums = [&](Json query) {
        const Json page = ok("query_stock_in", {{"query", query}});
        return std::tuple{page["total"].get<int>(), page["total_quantity"].get<double>(),
                          page["total_amount"].get<double>()};
    };
    Json all = movement_query(false)["query"];
    EXPECT_EQ(sums(all), std::tuple(3, 5.0, 14.0));  // hourly sums path
    Json by_product = all;
    by_product["product_id"] = tea;
    // Tea alone: two rows, but only the unreversed 1 × 2 counts in the sums.
    EXPECT_EQ(sums(by_product), std::tuple(2, 1.0, 2.0));
    Json by_text = all;
    by_text["text"] = "茶";
    // The text "茶" matches only tea's rows, so the result equals the product filter.
    EXPECT_EQ(sums(by_text), std::tuple(2, 1.0, 2.0));
    Json ranged = all;
    ranged["from"] = "2000-01-01 00:00:00";
    ranged["to"] = "2999-01-01 00:00:00";
    EXPECT_EQ(sums(ranged), std::tuple(3, 5.0, 14.0));  // edge-hour rows and hourly sums
}

TEST_F(ReversalsTest, ReportsCountNeitherAReversedSaleNorAReversedPurchase) {
    const std::string tea = product("茶", 10, 4)["id"];
    const std::string rice = product("大米", 10, 1)["id"];
    // Tea goes 10 → 8 → 10 → 8 → 7, with sales at cost 8 and 4. Rice's 5 come back when its sale
    // is reversed.
    stock_out(tea, 2, 10);                         // cost 8
    const Json wrong_in = stock_in(tea, 2, 10);    // average (8 × 4 + 20) / 10 = 5.2
    const Json wrong_out = stock_out(rice, 5, 3);  // rice's only sale
    ok("reverse_stock_out", reversal(wrong_out["id"]));
    ok("reverse_stock_in", reversal(wrong_in["id"]));  // back to (10 × 5.2 − 20) / 8 = 4
    stock_out(tea, 1, 10);                             // cost 4
    // Every row, the reversed ones too, is moved into the report day, so only the reversal keeps
    // them out of the report.
    sql("UPDATE stock_out SET created_at = '2026-03-01 10:00:00'");
    sql("UPDATE stock_in SET created_at = '2026-03-01 10:00:00'");

    const Json report =
        ok("get_sales_report", {{"report", {{"from", "2026-03-01"}, {"to", "2026-03-01"}, {"group", "day"}}}});
    // Tea's two sales: 2 + 1 units at 10 give revenue 30 and cogs 8 + 4 = 12. The only purchase
    // was reversed, so purchases is 0.
    EXPECT_EQ(report["sales_count"], 2);
    EXPECT_EQ(report["units_sold"], 3.0);
    EXPECT_EQ(report["revenue"], 30.0);
    EXPECT_DOUBLE_EQ(report["cogs"].get<double>(), 12.0);
    EXPECT_EQ(report["purchases"], 0.0);
    EXPECT_EQ(report["series"][0]["purchases"], 0.0);

    const Json range = {{"report", {{"from", "2026-03-01"}, {"to", "2026-03-01"}}}};
    const Json top = ok("get_top_products", range);
    ASSERT_EQ(top["by_revenue"].size(), 1u);  // rice sold nothing once its sale was reversed
    EXPECT_EQ(top["by_revenue"][0]["name"], "茶");
    EXPECT_EQ(top["by_revenue"][0]["units_sold"], 3.0);
    // Rice, with no sale left in the range, is the one slow mover and keeps its full 10 in stock.
    const Json slow = ok("get_slow_movers", range);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(slow[0]["name"], "大米");
    EXPECT_EQ(slow[0]["stock"], 10.0);
    // The later sale does not move tea's average, which stays at 4 after the reversal.
    EXPECT_DOUBLE_EQ(std::stod(sql_text("SELECT avg_cost FROM product_costs WHERE product_id = '" + tea + "'")), 4.0);
}

// A fixed-seed run of movements and reversals: every product's stock equals its
// initial stock plus stock-ins minus stock-outs, minus reversed stock-ins plus
// reversed stock-outs; refused steps change nothing.
TEST_F(ReversalsTest, RandomMovementsAndReversalsKeepEveryStockOnItsFormula) {
    // A fixed seed makes the run repeat exactly, so the thresholds on reversed and refused counts
    // hold for this one sequence.
    std::mt19937 random(20261215);
    std::vector<std::string> products;
    // Products p0 to p3 start with stock 5 × i. The final check recovers i from the name's digit.
    for (int i = 0; i < 4; ++i) products.push_back(product("p" + std::to_string(i), 5 * i, 1 + i)["id"]);
    // Only accepted movements are recorded. A reversal may pick one that is already reversed,
    // which gives the "冲销失败: 该" refusal.
    std::vector<std::pair<std::string, std::string>> movements;  // command suffix, id
    int refused = 0, reversed = 0;
    for (int step = 0; step < 400; ++step) {
        const std::string& p = products[random() % products.size()];
        // Quantity runs from 1 to 8. what picks a stock-in (0), a stock-out (1) or a reversal (2).
        const double quantity = 1 + static_cast<double>(random() % 8);
        const int what = static_cast<int>(random() % 3);
        if (what == 0) {
            movements.emplace_back("in", stock_in(p, quantity, 1 + static_cast<double>(random() % 5))["id"]);
        } else if (what == 1) {
            // Called directly rather than through the helper, because a sale larger than the stock
            // is refused. Only accepted sales enter movements.
            const CommandAnswer a = call(
                "create_stock_out",
                {{"record",
                  {{"product_id", p}, {"customer_id", ""}, {"quantity", quantity}, {"unit_price", 9}, {"notes", ""}}}});
            if (a.ok) movements.emplace_back("out", Json::parse(a.body)["id"]);
        } else if (!movements.empty()) {
            // Any earlier movement may be picked. Reversing a stock-in whose quantity has since
            // been sold is refused for lack of stock.
            const auto& [kind, id] = movements[random() % movements.size()];
            const std::string before = books();
            const CommandAnswer a = call("reverse_stock_" + kind, reversal(id, "第 " + std::to_string(step) + " 步"));
            if (a.ok) {
                ++reversed;
            } else {
                ++refused;
                // These are the only two refusals expected. Each must leave books() as it was.
                EXPECT_TRUE(a.body.starts_with("库存不足") || a.body.starts_with("冲销失败: 该")) << a.body;
                EXPECT_EQ(books(), before);
            }
        }
    }
    EXPECT_GT(reversed, 20);
    EXPECT_GT(refused, 5);
    // TOTAL gives 0.0 where no row matches, not NULL as SUM would, so products with no movements
    // still compare.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products p WHERE p.stock <> "
                      "(SELECT 5 * CAST(substr(p.name, 2) AS INTEGER))"
                      " + (SELECT TOTAL(quantity) FROM stock_in WHERE product_id = p.id)"
                      " - (SELECT TOTAL(quantity) FROM stock_out WHERE product_id = p.id)"
                      " - (SELECT TOTAL(m.quantity) FROM reversals r JOIN stock_in m ON r.kind = 'in'"
                      "    AND m.id = r.movement_id WHERE m.product_id = p.id)"
                      " + (SELECT TOTAL(m.quantity) FROM reversals r JOIN stock_out m ON r.kind = 'out'"
                      "    AND m.id = r.movement_id WHERE m.product_id = p.id)"),
              0);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products WHERE stock < 0"), 0);
    // Every accepted reversal is listed once.
    EXPECT_EQ(ok("get_reversals").size(), static_cast<std::size_t>(reversed));
}

TEST_F(ReversalsTest, RebuiltLedgerEqualsTheBookedOneWithReversals) {
    const std::string tea = product("茶", 10, 4)["id"];
    // These trailing figures are the booked averages.
    const Json a = stock_in(tea, 10, 6);         // average 5
    const Json b = stock_out(tea, 4, 10);        // cost 20
    const Json c = stock_in(tea, 4, 8);          // average (16 × 5 + 32) / 20 = 5.6
    ok("reverse_stock_out", reversal(b["id"]));  // (20 × 5.6 + 20) / 24 = 5.5
    ok("reverse_stock_in", reversal(a["id"]));   // (24 × 5.5 − 60) / 14 = 5.1428…
    // This sale is costed at 2 × 72/14 from the final average.
    const Json d = stock_out(tea, 2, 10);
    // The times put each step in the order it was booked, reversals included. A rebuild sorted by
    // time then sees the same sequence of steps.
    const std::string times[] = {"2026-01-01 10:00:01", "2026-01-01 10:00:02", "2026-01-01 10:00:03",
                                 "2026-01-01 10:00:06"};
    sql("UPDATE stock_in SET created_at = '" + times[0] + "' WHERE id = '" + a["id"].get<std::string>() + "'");
    sql("UPDATE stock_out SET created_at = '" + times[1] + "' WHERE id = '" + b["id"].get<std::string>() + "'");
    sql("UPDATE stock_in SET created_at = '" + times[2] + "' WHERE id = '" + c["id"].get<std::string>() + "'");
    sql("UPDATE reversals SET created_at = '2026-01-01 10:00:04' WHERE kind = 'out'");
    sql("UPDATE reversals SET created_at = '2026-01-01 10:00:05' WHERE kind = 'in'");
    sql("UPDATE stock_out SET created_at = '" + times[3] + "' WHERE id = '" + d["id"].get<std::string>() + "'");
    // printf with nine decimals turns the doubles into text, so they can be compared exactly.
    const std::string cost = "SELECT printf('%.9f', avg_cost) FROM product_costs";
    const std::string sale =
        "SELECT printf('%.9f', cost_amount) FROM stock_out WHERE id = '" + d["id"].get<std::string>() + "'";
    const std::string booked = sql_text(cost), booked_sale = sql_text(sale);
    // 5.142857143 is (24 × 5.5 − 60) / 14 = 72 / 14.
    EXPECT_EQ(booked, "5.142857143");
    // Clears the cost ledger, the averages and the sale costs. The restart must then produce the
    // booked values again from the movements and reversals.
    sql("DELETE FROM cost_ledger; UPDATE product_costs SET avg_cost = 0; UPDATE stock_out SET cost_amount = NULL");
    restart();
    EXPECT_EQ(sql_text(cost), booked);
    EXPECT_EQ(sql_text(sale), booked_sale);
}

TEST_F(ReversalsTest, WipeClearsTheReversals) {
    const std::string tea = product("茶", 10)["id"];
    // Creates a reversal of a one-unit sale, so the wipe has a reversal row to clear.
    ok("reverse_stock_out", reversal(stock_out(tea, 1)["id"]));
    ok("wipe_all_data");
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM reversals"), 0);
}

// --- Retired products ------------------------------------------------------------------

TEST_F(ReversalsTest, RetiredProductLeavesThePickersAndTheDefaultListButKeepsItsHistory) {
    // Stock 3 − 1 sold leaves 2 at cost 2, and the new tea holds 1 at cost 1. Both are at or below
    // their threshold of 5.
    const std::string old = product("旧款茶", 3, 2, 5)["id"];  // low stock: 3 ≤ 5
    const std::string fresh = product("新茶", 1, 1, 5)["id"];
    // The sale gives the retired product a movement, which later blocks its deletion.
    stock_out(old, 1);
    const Json all_products = ok("get_products");
    // Retiring returns null. An unknown id is refused with the not-found text.
    EXPECT_EQ(ok("set_product_retired", retirement(old, true)), nullptr);
    EXPECT_EQ(err("set_product_retired", retirement("nope", true)), "未找到记录: nope");

    // The list and the pickers (the same query without show_retired) leave it out.
    const Json listed = ok("query_products", {{"query", product_query()}});
    EXPECT_EQ(listed["total"], 1);
    ASSERT_EQ(listed["rows"].size(), 1u);
    EXPECT_EQ(listed["rows"][0]["id"], fresh);
    EXPECT_FALSE(listed["rows"][0].contains("retired"));
    // A text search does not reach the retired product either.
    EXPECT_EQ(ok("query_products", {{"query", product_query("旧款")}})["total"], 0);
    // Both products are low on stock, but only the one still shown is counted.
    EXPECT_EQ(ok("query_products", {{"query", product_query("", true)}})["total"], 1);

    // show_retired brings both back, and only then do the rows carry a retired flag.
    Json shown_query = product_query();
    shown_query["show_retired"] = true;
    const Json shown = ok("query_products", {{"query", shown_query}});
    EXPECT_EQ(shown["total"], 2);
    std::map<std::string, bool> retired;
    for (const Json& row : shown["rows"]) retired[row["id"]] = row["retired"];
    EXPECT_EQ(retired, (std::map<std::string, bool>{{old, true}, {fresh, false}}));

    // The list commands and the history are as before; its stock still counts.
    EXPECT_EQ(ok("get_products"), all_products);
    EXPECT_EQ(ok("get_stock_out_records").size(), 1u);
    const Json d = ok("get_dashboard");
    // Stock value 2 × 2 + 1 × 1 = 5 and product_count still include the retired product, but
    // low_stock_count does not until it is restored.
    EXPECT_EQ(d["total_stock_value"], 2 * 2 + 1 * 1.0);
    EXPECT_EQ(d["low_stock_count"], 1);
    EXPECT_EQ(d["product_count"], 2);

    // Deleting it is still refused by its movements; restoring brings it back.
    EXPECT_EQ(err("delete_product", {{"id", old}}), "数据库错误: FOREIGN KEY constraint failed");
    ok("set_product_retired", retirement(old, false));
    EXPECT_EQ(ok("query_products", {{"query", product_query()}})["total"], 2);
    EXPECT_EQ(ok("get_dashboard")["low_stock_count"], 2);
}

TEST_F(ReversalsTest, AFileWithoutTheRetiredColumnGainsItAtOpen) {
    const std::string tea = product("茶", 1)["id"];
    // SQLite refuses to drop a column that is indexed, so the index goes first. The reversals
    // table is dropped too.
    sql("DROP INDEX idx_products_retired; ALTER TABLE products DROP COLUMN retired; DROP TABLE reversals");
    restart();
    // The test unlocks before the commands that follow.
    ok("unlock", {{"password", kPassword}});
    // Existing rows gain the column with 0, so they stay listed.
    EXPECT_EQ(sql_text("SELECT retired FROM products"), "0");
    EXPECT_EQ(ok("query_products", {{"query", product_query()}})["total"], 1);
    ok("set_product_retired", retirement(tea, true));
    EXPECT_EQ(ok("query_products", {{"query", product_query()}})["total"], 0);
    // The reversals table exists again, empty.
    EXPECT_EQ(ok("get_reversals"), Json::array());
}

}  // namespace
}  // namespace kestrova::test
