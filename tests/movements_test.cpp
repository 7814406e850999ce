/*
 * Exercises the stock-in and stock-out commands on products made with BackendTest helpers,
 * checking the returned records, each product's stock and the movement tables. MovementsTest sets
 * up an unlocked store before each test. stock_of reads a product's stock from the get_products
 * list. request builds raw movement arguments with an empty party. movement_rows counts rows in
 * both movement tables, so refused commands can be shown to write nothing. Cases cover totals,
 * unrounded double arithmetic, stock checks in both directions, the ±1e15 bound, names resolved at
 * read time, and newest-first lists.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

class MovementsTest : public BackendTest {
protected:
    void SetUp() override { setup(); }
    // A linear scan. A missing id records a test failure instead of throwing and returns 0, so the
    // rest of the test still runs.
    double stock_of(const std::string& id) {
        for (const Json& p : ok("get_products"))
            if (p["id"] == id) return p["stock"];
        ADD_FAILURE() << "no product " << id;
        return 0;
    }
    // party_key is "supplier_id" or "customer_id". quantity and unit_price are Json so that cases
    // can pass doubles such as 1e308.
    Json request(const char* party_key, const std::string& product_id, Json quantity, Json unit_price) {
        return {{"record",
                 {{"product_id", product_id},
                  {party_key, ""},
                  {"quantity", quantity},
                  {"unit_price", unit_price},
                  {"notes", "n"}}}};
    }
    std::int64_t movement_rows() {
        return sql_int("SELECT (SELECT COUNT(*) FROM stock_in) + (SELECT COUNT(*) FROM stock_out)");
    }
};

TEST_F(MovementsTest, StockInRaisesStockAndReturnsTheRecord) {
    const Json p = product("螺丝", 1);
    const Json supplier =
        ok("create_supplier",
           {{"supplier", {{"name", "五金行"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    product("other");
    // The product's updated_at is backdated so the movement must visibly bump it to the clock set
    // next. This also lifts the product above "other", which was created later.
    sql("UPDATE products SET updated_at = '2000-01-01 00:00:00' WHERE name = '螺丝'");
    set_now("2026-03-14 10:00:00");
    const Json in = stock_in(p["id"], 10, 2.5, supplier["id"]);
    // The record has exactly ten fields, and its total is 10 × 2.5 = 25.
    EXPECT_EQ(in.size(), 10u);
    EXPECT_EQ(in["product_name"], "螺丝");
    EXPECT_EQ(in["supplier_name"], "五金行");
    EXPECT_EQ(in["total_amount"], 25.0);
    EXPECT_EQ(in["created_at"], "2026-03-14 10:00:00");
    EXPECT_EQ(sql_text("SELECT updated_at FROM products WHERE name = '螺丝'"), "2026-03-14 10:00:00");
    EXPECT_EQ(stock_of(p["id"]), 11.0);
    EXPECT_EQ(ok("get_products")[0]["id"], p["id"]) << "a movement brings the product to the top";
    Json listed = ok("get_stock_in_records");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], in);
}

TEST_F(MovementsTest, DoubleArithmeticIsNotRounded) {
    const Json p = product("p", 0.1);
    // 0.1 × 0.2 in double is 0.020000000000000004 and is returned as is. Stock 0.1 + 0.1 prints
    // 0.2, and one more 0.1 gives 0.30000000000000004, so nothing is rounded on the way in or out.
    EXPECT_EQ(stock_in(p["id"], 0.1, 0.2)["total_amount"].dump(), "0.020000000000000004");
    EXPECT_EQ(Json(stock_of(p["id"])).dump(), "0.2");
    stock_in(p["id"], 0.1);
    EXPECT_EQ(Json(stock_of(p["id"])).dump(), "0.30000000000000004");
}

TEST_F(MovementsTest, StockOutOfTheWholeStockLeavesZero) {
    const Json p = product("p", 3);
    const Json out = stock_out(p["id"], 3, 4);
    EXPECT_EQ(out["customer_name"], "");
    EXPECT_EQ(out["total_amount"], 12.0);
    EXPECT_EQ(stock_of(p["id"]), 0.0);
}

TEST_F(MovementsTest, RefusedMovementsWriteNothing) {
    const Json three = product("three", 3), quarter = product("quarter", 0.25), negative = product("negative", -10);
    struct Case {
        std::string command;
        Json args;
        std::string expected;
    };
    // Both directions refuse a result below zero: +5 onto -10 leaves -5, and -4 onto 3 leaves -1.
    // An unknown product fails on the foreign key when stock_in inserts, but earlier, at the stock
    // lookup, for stock_out. The 1e15 - 3 case brings stock 3 to exactly 1e15 and is accepted, so
    // adding 1 afterwards exceeds the bound.
    const std::vector<Case> cases = {
        {"create_stock_out", request("customer_id", three["id"], 5, 1), "库存不足: 库存不足，当前: 3, 需出: 5"},
        {"create_stock_out", request("customer_id", quarter["id"], 0.5, 1),
         "库存不足: 库存不足，当前: 0.25, 需出: 0.5"},
        // A purchase that would still leave the stock below zero is refused before its row is written.
        {"create_stock_in", request("supplier_id", negative["id"], 5, 1), "库存不足: 库存不足，当前: -10, 需出: -5"},
        {"create_stock_in", request("supplier_id", three["id"], -4, 1), "库存不足: 库存不足，当前: 3, 需出: 4"},
        {"create_stock_in", request("supplier_id", "no-such-product", 1, 1),
         "数据库错误: FOREIGN KEY constraint failed"},
        {"create_stock_out", request("customer_id", "no-such-product", 1, 1), "数据库错误: Query returned no rows"},
        // No infinity is ever stored or answered: quantities and prices stay within ±1e15.
        {"create_stock_in", request("supplier_id", three["id"], 1e308, 10),
         "序列化错误: 数值超出范围: 字段 `quantity` 须为 -1e15 到 1e15 之间的有限数，收到 1e+308"},
        {"create_stock_in", request("supplier_id", three["id"], 1e15 - 3, 0), ""},
        {"create_stock_in", request("supplier_id", three["id"], 1, 0),
         "序列化错误: 数值超出范围: 库存 1000000000000000 加上 1 不在 ±1e15 以内"},
    };
    for (const Case& c : cases) {
        const std::int64_t rows = movement_rows();
        const CommandAnswer a = call(c.command, c.args);
        // An empty expectation marks a case that must succeed; it also sets up the stock the next
        // case relies on.
        if (c.expected.empty()) {
            EXPECT_TRUE(a.ok) << a.body;
            continue;
        }
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.body.starts_with(c.expected)) << a.body;
        // The row count is taken before each call, so a refusal that still inserted a row would
        // show here.
        EXPECT_EQ(movement_rows(), rows) << c.args;
    }
    // Refused movements left these stocks unchanged.
    EXPECT_EQ(stock_of(quarter["id"]), 0.25);
    EXPECT_EQ(stock_of(negative["id"]), -10.0);
}

TEST_F(MovementsTest, NegativeStockOutRaisesTheStock) {
    const Json p = product("p", 1);
    // A stock-out of -2 takes 1 to 3, and its total is -2 × 3 = -6.
    const Json out = stock_out(p["id"], -2, 3);
    EXPECT_EQ(out["quantity"], -2.0);
    EXPECT_EQ(out["total_amount"], -6.0);
    EXPECT_EQ(stock_of(p["id"]), 3.0);
}

TEST_F(MovementsTest, NamesAreResolvedWhenRead) {
    const Json p = product("旧名", 100);
    const Json customer =
        ok("create_customer",
           {{"customer", {{"name", "客"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    stock_in(p["id"], 1);
    stock_out(p["id"], 1, 1, customer["id"]);
    stock_out(p["id"], 1, 1, "unknown-customer");
    ok("update_product", {{"product",
                           {{"id", p["id"]},
                            {"name", "新名"},
                            {"category", ""},
                            {"unit", ""},
                            {"buy_price", 0},
                            {"sell_price", 0},
                            {"min_stock", 0},
                            {"notes", ""}}}});
    // Product names come from the current product row, so every row shows the new name after the
    // rename. After the customer is deleted, its name resolves to "".
    for (const Json& row : ok("get_stock_out_records")) EXPECT_EQ(row["product_name"], "新名");
    ok("delete_customer", {{"id", customer["id"]}});
    for (const Json& row : ok("get_stock_out_records")) EXPECT_EQ(row["customer_name"], "");
    // A product removed behind the foreign key's back (the test connection does not enforce it).
    sql("DELETE FROM products");
    EXPECT_EQ(ok("get_stock_in_records")[0]["product_name"], "已删除");
}

TEST_F(MovementsTest, ListsAreNewestFirst) {
    EXPECT_EQ(ok("get_stock_in_records"), Json::array());
    EXPECT_EQ(ok("get_stock_out_records"), Json::array());
    const Json p = product("p", 100);
    for (int i = 0; i < 3; ++i) stock_out(p["id"], i + 1);
    // Each row's created_at is set to day 1, 2 or 3 from its quantity, so quantity 3 is newest.
    // The list must come back 3, 2, 1.
    sql("UPDATE stock_out SET created_at = '2020-01-0' || CAST(quantity AS INTEGER) || ' 00:00:00'");
    std::vector<double> quantities;
    for (const Json& row : ok("get_stock_out_records")) quantities.push_back(row["quantity"]);
    EXPECT_EQ(quantities, (std::vector<double>{3, 2, 1}));
}

}  // namespace
}  // namespace kestrova::test
