/*
 * Tests the query_products command. It covers text search over the lower-cased name and category,
 * sorting by six keys in both directions, paging with many ties, the low-stock filter, the text
 * index staying current through update and delete and being rebuilt for an older file, and
 * argument refusals including the locked state. `fill` makes six products in several scripts and
 * cases, with ties in every key. `names` returns the product names in the order returned.
 */
#include <algorithm>

#include "support.hpp"

namespace kestrova::test {
namespace {

// Defaults ask for every product, newest update first, with no low-stock filter. All six fields
// are always sent, since a missing one is refused.
Json product_query(const std::string& text, const std::string& sort = "updated_at", bool desc = true,
                   std::int64_t offset = 0, std::int64_t limit = 1000, bool low_stock_only = false) {
    return {{"query",
             {{"text", text},
              {"sort", sort},
              {"desc", desc},
              {"offset", offset},
              {"limit", limit},
              {"low_stock_only", low_stock_only}}}};
}

class QueryProductsTest : public BackendTest {
protected:
    void SetUp() override { setup(); }

    // The sell price is always twice the buy price, so both price sorts give the same order. The
    // notes text is the same for every product and must never match.
    Json make(const std::string& name, const std::string& category, double stock, double price, double min_stock) {
        return ok("create_product", {{"product",
                                      {{"name", name},
                                       {"category", category},
                                       {"unit", "个"},
                                       {"buy_price", price},
                                       {"sell_price", price * 2},
                                       {"stock", stock},
                                       {"min_stock", min_stock},
                                       {"notes", "notes are not searched"}}}});
    }
    // A small book with letters in several scripts and cases, and ties in every key.
    void fill() {
        // Stock, buy price and minimum: ABC-1 5/3/10, abc-2 5/1/0, Äpfel 0/2/1, ＡＢ全角 7/3/0, 螺丝 M3
        // 20/1/30, notes 1/2/0.
        make("ABC-1", "工具", 5, 3, 10);
        make("abc-2", "电子产品", 5, 1, 0);
        make("Äpfel", "水果", 0, 2, 1);
        make("ＡＢ全角", "杂货", 7, 3, 0);
        make("螺丝 M3", "五金", 20, 1, 30);
        make("notes", "电子", 1, 2, 0);
        // Distinct update times, oldest first, except the last two, which tie.
        sql("UPDATE products SET updated_at = CASE name WHEN 'ABC-1' THEN '2024-01-01 00:00:01' "
            "WHEN 'abc-2' THEN '2024-01-01 00:00:02' WHEN 'Äpfel' THEN '2024-01-01 00:00:03' "
            "WHEN 'ＡＢ全角' THEN '2024-01-01 00:00:04' ELSE '2024-01-01 00:00:05' END");
    }
    std::vector<std::string> names(const Json& args) {
        std::vector<std::string> out;
        const Json page = ok("query_products", args);
        for (const Json& p : page["rows"]) out.push_back(p["name"]);
        return out;
    }
};

// Newest update first; 螺丝 M3 and notes tie, and 螺丝 M3, made earlier, is listed first.
TEST_F(QueryProductsTest, AllRowsEqualTheListInItsOrder) {
    fill();
    const Json page = ok("query_products", product_query(""));
    EXPECT_EQ(page["total"], 6);
    EXPECT_EQ(page["rows"], ok("get_products"));
    EXPECT_EQ(names(product_query("")),
              (std::vector<std::string>{"螺丝 M3", "notes", "ＡＢ全角", "Äpfel", "abc-2", "ABC-1"}));
}

TEST_F(QueryProductsTest, TextMatchesLowerCasedNameOrCategory) {
    fill();
    // Matching lower-cases both the query and the product text. This is why "AB" and "abc" find
    // both ABC products, and "ａｂ" finds the full-width name. Results are ordered by the default
    // sort, so "电子" lists notes (updated 00:05) before abc-2 (00:02).
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"abc", {"abc-2", "ABC-1"}},   // trigram path, both cases
        {"AB", {"abc-2", "ABC-1"}},    // short text: scan
        {"ａｂ", {"ＡＢ全角"}},        // full-width letters lower-case too
        {"ÄPF", {"Äpfel"}},            // and letters beyond ASCII
        {"电子", {"notes", "abc-2"}},  // category
        {"电子产品", {"abc-2"}},       // category, trigram path
        {" ", {"螺丝 M3"}},            // a space is a character like any other
        {"m3", {"螺丝 M3"}},           // name only, not notes
        {"not searched", {}},          // notes are not searched
        {"xyz", {}},
        // Digits, signs and CJK have no case: matched in the text as it is.
        {"-1", {"ABC-1"}},
        {"全角", {"ＡＢ全角"}},
        {"丝 ", {"螺丝 M3"}},
        {"丝 m", {"螺丝 M3"}},  // with a letter: lower-cased again
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(names(product_query(text)), expected) << text;
        EXPECT_EQ(ok("query_products", product_query(text))["total"], expected.size()) << text;
    }
}

// Name order comes from UTF-8 bytes: a full-width letter starts with byte EF, 螺 with E8, Ä with
// C3, and then come ASCII lower and upper case. In category, 电子产品 sorts above 电子 because it is
// longer with the same prefix. Ascending must be the exact reverse, ties included.
TEST_F(QueryProductsTest, SortsByEveryKeyAndTheSecondDirectionIsTheExactReverse) {
    fill();
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        // Text in the byte order of its UTF-8 form, as SQLite compares it.
        {"name", {"ＡＢ全角", "螺丝 M3", "Äpfel", "notes", "abc-2", "ABC-1"}},
        {"category", {"abc-2", "notes", "Äpfel", "ＡＢ全角", "ABC-1", "螺丝 M3"}},
        // Ties (5 and 5, 2 and 2) in the order the products were created.
        {"stock", {"螺丝 M3", "ＡＢ全角", "ABC-1", "abc-2", "notes", "Äpfel"}},
        {"buy_price", {"ABC-1", "ＡＢ全角", "Äpfel", "notes", "abc-2", "螺丝 M3"}},
        {"sell_price", {"ABC-1", "ＡＢ全角", "Äpfel", "notes", "abc-2", "螺丝 M3"}},
        {"updated_at", {"螺丝 M3", "notes", "ＡＢ全角", "Äpfel", "abc-2", "ABC-1"}},
    };
    for (const auto& [sort, expected] : cases) {
        EXPECT_EQ(names(product_query("", sort, true)), expected) << sort;
        EXPECT_EQ(names(product_query("", sort, false)), std::vector<std::string>(expected.rbegin(), expected.rend()))
            << sort;
    }
}

TEST_F(QueryProductsTest, WindowsNeitherOverlapNorSkip) {
    // 23 products with stock i % 3 and price i % 2, so each key has long runs of ties.
    for (int i = 0; i < 23; ++i) make("p" + std::to_string(i), "", i % 3, i % 2, 0);  // many ties
    for (const char* sort : {"updated_at", "stock", "buy_price"}) {
        for (bool desc : {true, false}) {
            const std::vector<std::string> all = names(product_query("", sort, desc));
            std::vector<std::string> paged;
            // Offsets 0 to 25 in steps of 5; the last two windows hold 3 and 0 rows. Every window
            // must report the full total of 23.
            for (int offset = 0; offset < 30; offset += 5) {
                EXPECT_EQ(ok("query_products", product_query("", sort, desc, offset, 5))["total"], 23);
                for (const std::string& n : names(product_query("", sort, desc, offset, 5))) paged.push_back(n);
            }
            EXPECT_EQ(paged, all) << sort << desc;
        }
    }
    // An offset at or past the end gives no rows, but the total is still counted.
    EXPECT_EQ(ok("query_products", product_query("", "name", true, 23, 5))["rows"], Json::array());
    EXPECT_EQ(ok("query_products", product_query("", "name", true, 100, 5))["total"], 23);
    // Limit 0 counts without returning rows: "p1" is in p1 and p10 to p19, which makes 11. It is
    // not in p21, whose characters are not contiguous with it.
    const Json counted = ok("query_products", product_query("p1", "name", true, 0, 0));
    EXPECT_EQ(counted["total"], 11);  // p1, p10..p19
    EXPECT_EQ(counted["rows"], Json::array());
}

TEST_F(QueryProductsTest, LowStockOnlyKeepsProductsAtOrBelowAPositiveMinimum) {
    fill();
    // ABC-1 5 <= 10, Äpfel 0 <= 1, 螺丝 20 <= 30; a minimum of 0 never marks a product.
    EXPECT_EQ(names(product_query("", "updated_at", true, 0, 1000, true)),
              (std::vector<std::string>{"螺丝 M3", "Äpfel", "ABC-1"}));
    // Text and the low-stock filter combine: of the two abc products, only ABC-1 is low.
    EXPECT_EQ(names(product_query("abc", "updated_at", true, 0, 1000, true)), (std::vector<std::string>{"ABC-1"}));
}

// The low-stock list must be the unfiltered order with other products dropped. In windows of 2 at
// offsets 0 and 2, it returns 2 and then 1 row.
TEST_F(QueryProductsTest, LowStockOnlyKeepsEverySortOrderAndItsWindows) {
    fill();
    const std::vector<std::string> low = {"ABC-1", "Äpfel", "螺丝 M3"};
    for (const char* sort : {"updated_at", "name", "category", "stock", "buy_price", "sell_price"}) {
        for (bool desc : {true, false}) {
            std::vector<std::string> expected;
            for (const std::string& n : names(product_query("", sort, desc)))
                if (std::ranges::find(low, n) != low.end()) expected.push_back(n);
            EXPECT_EQ(names(product_query("", sort, desc, 0, 1000, true)), expected) << sort << desc;
            std::vector<std::string> paged;
            for (int offset = 0; offset < 4; offset += 2)
                for (const std::string& n : names(product_query("", sort, desc, offset, 2, true))) paged.push_back(n);
            EXPECT_EQ(paged, expected) << sort << desc;
        }
    }
}

TEST_F(QueryProductsTest, TheTrigramIndexFollowsEveryChange) {
    // "旧名称" has three characters, so it goes through the text index, which must drop the old name
    // on update and the product on delete.
    const Json p = make("旧名称", "类别", 1, 1, 0);
    EXPECT_EQ(names(product_query("旧名称")).size(), 1u);
    ok("update_product", {{"product",
                           {{"id", p["id"]},
                            {"name", "新名称"},
                            {"category", "类别"},
                            {"unit", "个"},
                            {"buy_price", 1},
                            {"sell_price", 1},
                            {"min_stock", 0},
                            {"notes", ""}}}});
    EXPECT_TRUE(names(product_query("旧名称")).empty());
    EXPECT_EQ(names(product_query("新名称")), std::vector<std::string>{"新名称"});
    ok("delete_product", {{"id", p["id"]}});
    EXPECT_TRUE(names(product_query("新名称")).empty());
    // products_fts_docsize is the FTS5 shadow table with one row per indexed product; it must be
    // empty after the only product is deleted.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products_fts_docsize"), 0);
}

TEST_F(QueryProductsTest, AFileWithoutTheNewIndexesGainsThemAtOpen) {
    fill();
    state_.reset();
    // The index and the full-text table are dropped before restart, so opening the file must
    // create them again and index the existing products.
    sql("DROP TABLE products_fts; DROP INDEX idx_products_name_desc");
    restart();
    ok("unlock", {{"password", kPassword}});
    EXPECT_EQ(names(product_query("abc-")), (std::vector<std::string>{"abc-2", "ABC-1"}));
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_products_name_desc'"), 1);
}

// The sort key must be one of the six listed; "rowid" and the empty key are refused too. After the
// refusals, a valid query still works and finds no products.
TEST_F(QueryProductsTest, RefusesQueriesOutOfRange) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {product_query("", "price"), "查询无效: 未知的排序字段: price"},
        {product_query("", ""), "查询无效: 未知的排序字段: "},
        {product_query("", "rowid"), "查询无效: 未知的排序字段: rowid"},
        {product_query("", "name", true, -1, 10), "查询无效: offset 不能小于 0: -1"},
        {product_query("", "name", true, 0, 1001), "查询无效: limit 必须在 0 到 1000 之间: 1001"},
        {product_query("", "name", true, 0, -1), "查询无效: limit 必须在 0 到 1000 之间: -1"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(err("query_products", args), text) << args.dump();
    EXPECT_EQ(ok("query_products", product_query("", "name", true, 0, 1000))["total"], 0);
}

// Malformed queries fail when the arguments are read, each with the shared prefix.
// 9223372036854775808 is one more than the largest signed 64-bit value, so it is refused as a bad
// value rather than a bad type.
TEST_F(QueryProductsTest, MalformedQueriesGetTheInvalidArgsRejection) {
    const std::string prefix = "invalid args `query` for command `query_products`: ";
    Json missing = product_query("");
    missing["query"].erase("low_stock_only");
    Json fractional = product_query("");
    fractional["query"]["limit"] = 1.5;
    Json text_offset = product_query("");
    text_offset["query"]["offset"] = "0";
    Json number_desc = product_query("");
    number_desc["query"]["desc"] = 1;
    Json huge_offset = product_query("");
    huge_offset["query"]["offset"] = std::uint64_t{9223372036854775808U};
    const std::vector<std::pair<Json, std::string>> cases = {
        {missing, "missing field `low_stock_only`"},
        {fractional, "invalid type for field `limit`: a number, expected an integer"},
        {text_offset, "invalid type for field `offset`: a string, expected an integer"},
        {number_desc, "invalid type for field `desc`: a number, expected a boolean"},
        {huge_offset, "invalid value for field `offset`: 9223372036854775808, expected an integer"},
        {{{"query", "all"}}, "expected an object, found a string"},
        {Json::object(), "command query_products missing required key query"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(err("query_products", args), prefix + text) << args.dump();
}

// The lock check comes before any query check: all five commands are refused, and so is an unknown
// sort key.
TEST_F(QueryProductsTest, EveryQueryNeedsTheUnlockedState) {
    fill();
    ok("lock");
    const Json party = {{"query", {{"text", ""}, {"offset", 0}, {"limit", 10}}}};
    const Json movement = {
        {"query", {{"text", ""}, {"product_id", ""}, {"from", ""}, {"to", ""}, {"offset", 0}, {"limit", 10}}}};
    EXPECT_EQ(err("query_products", product_query("")), "应用已锁定");
    EXPECT_EQ(err("query_suppliers", party), "应用已锁定");
    EXPECT_EQ(err("query_customers", party), "应用已锁定");
    EXPECT_EQ(err("query_stock_in", movement), "应用已锁定");
    EXPECT_EQ(err("query_stock_out", movement), "应用已锁定");
    // Out-of-range queries are refused as locked too: nothing is looked at.
    EXPECT_EQ(err("query_products", product_query("", "nope")), "应用已锁定");
}

}  // namespace
}  // namespace kestrova::test
