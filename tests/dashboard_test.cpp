/*
 * Checks get_dashboard on the BackendTest fixture. It covers the exact JSON for empty books, the
 * counts, stock value and low-stock cases over chosen products, and the recent movement lists,
 * which hold the five newest records in the same shape the record lists return.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

class DashboardTest : public BackendTest {
protected:
    void SetUp() override { setup(); }
};

TEST_F(DashboardTest, EmptyBooks) {
    // The raw body is compared, so key order and the 0.0 form of the value are fixed too.
    EXPECT_EQ(call("get_dashboard").body,
              R"({"product_count":0,"supplier_count":0,"customer_count":0,"total_stock_value":0.0,"low_stock_count":0,)"
              R"("recent_stock_in":[],"recent_stock_out":[]})");
}

TEST_F(DashboardTest, CountsValueAndLowStockRule) {
    struct Row {
        double stock, buy_price, min_stock;
        bool low;
    };
    // Equal stock and minimum is low, and so is zero stock under a 0.5 minimum. A hair above the
    // minimum is not low, and negative stock is not low even at or below its minimum.
    const std::vector<Row> rows = {
        {5, 0, 5, true},   {5.01, 0, 5, false}, {-3, 0, 0, false}, {-5, 0, -1, false},
        {0, 0, 0.5, true}, {10, 2.5, 0, false}, {-2, 3, 0, false},
    };
    int low = 0;
    for (const Row& r : rows) {
        product("p", r.stock, r.buy_price, r.min_stock);
        low += r.low;
    }
    ok("create_supplier",
       {{"supplier", {{"name", "s"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    const Json d = ok("get_dashboard");
    EXPECT_EQ(d["product_count"], rows.size());
    EXPECT_EQ(d["supplier_count"], 1);
    EXPECT_EQ(d["customer_count"], 0);
    EXPECT_EQ(d["low_stock_count"], low);
    // Negative stock counts toward the value: 10 × 2.5 − 2 × 3 = 19, and the zero-price rows add
    // nothing.
    EXPECT_EQ(d["total_stock_value"], 19.0);
}

TEST_F(DashboardTest, RecentListsHoldTheFiveNewest) {
    const Json p = product("p", 100);
    for (int i = 1; i <= 7; ++i) {
        stock_in(p["id"], i);
        stock_out(p["id"], i);
    }
    // created_at is rebuilt from the quantity, e.g. 3 → 2020-01-03, so newest first runs from 7
    // down to 3 under the five-row cap.
    sql("UPDATE stock_in SET created_at = '2020-01-0' || CAST(quantity AS INTEGER) || ' 00:00:00'");
    sql("UPDATE stock_out SET created_at = '2020-02-0' || CAST(quantity AS INTEGER) || ' 00:00:00'");
    const Json d = ok("get_dashboard");
    auto quantities = [](const Json& list) {
        std::vector<double> q;
        for (const Json& row : list) q.push_back(row["quantity"]);
        return q;
    };
    EXPECT_EQ(quantities(d["recent_stock_in"]), (std::vector<double>{7, 6, 5, 4, 3}));
    EXPECT_EQ(quantities(d["recent_stock_out"]), (std::vector<double>{7, 6, 5, 4, 3}));
    EXPECT_EQ(ok("get_stock_in_records").size(), 7u);
    // The recent rows are the list's own records.
    const Json all = ok("get_stock_out_records");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d["recent_stock_out"][i], all[i]);
    sql("DELETE FROM products");
    // Once its product is gone, a record shows the placeholder name instead of failing.
    EXPECT_EQ(ok("get_dashboard")["recent_stock_in"][0]["product_name"], "已删除");
}

}  // namespace
}  // namespace kestrova::test
