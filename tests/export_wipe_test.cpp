/*
 * Pins the export document byte for byte and checks that wiping all data returns the store to its
 * first-use state. export_data answers with the document as a JSON string: keys sorted, two-space
 * indent, and only products besides exported_at and version. SetUp runs the fixture's setup before
 * every test, so commands start unlocked. The wipe tests then show the app locked with no master
 * password until setup runs again.
 */
#include <cstdlib>

#include "support.hpp"

namespace kestrova::test {
namespace {

class ExportWipeTest : public BackendTest {
protected:
    void SetUp() override { setup(); }
    // The command's answer is a JSON string that holds the document, so it is unwrapped once here.
    std::string exported() { return ok("export_data").get<std::string>(); }
};

TEST_F(ExportWipeTest, EmptyCatalogue) {
    // exported_at comes from the fixture's clock, which is why a fixed value can be expected.
    EXPECT_EQ(exported(),
              "{\n  \"exported_at\": \"2026-03-14 09:26:53\",\n  \"products\": [],\n  \"version\": \"1.0.0\"\n}");
}

TEST_F(ExportWipeTest, WholeDocumentWithKeyOrderNumbersAndEscapes) {
    // The name and category carry a quote, a backslash and a newline, and notes a tab and a
    // control byte, so every kind of escape is exercised.
    ok("create_product", {{"product",
                           {{"name", "笔 \"A\"\\B"},
                            {"category", "文具\n"},
                            {"unit", "支"},
                            {"buy_price", 2.5},
                            {"sell_price", 0.1},
                            {"stock", 5},
                            {"min_stock", 1},
                            {"notes", "\t\x01"}}}});
    ok("create_supplier",
       {{"supplier", {{"name", "s"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    // A value past what the commands accept, as an older or altered file may hold.
    sql("UPDATE products SET id = 'p1', min_stock = 1e21, created_at = '2025-03-01 08:05:09', updated_at = "
        "'2025-03-02 00:00:00'");
    EXPECT_EQ(exported(),
              "{\n"
              "  \"exported_at\": \"2026-03-14 09:26:53\",\n"
              "  \"products\": [\n"
              "    {\n"
              "      \"buy_price\": 2.5,\n"
              "      \"category\": \"文具\\n\",\n"
              "      \"created_at\": \"2025-03-01 08:05:09\",\n"
              "      \"id\": \"p1\",\n"
              "      \"min_stock\": 1e21,\n"
              "      \"name\": \"笔 \\\"A\\\"\\\\B\",\n"
              "      \"notes\": \"\\t\\u0001\",\n"
              "      \"sell_price\": 0.1,\n"
              "      \"stock\": 5.0,\n"
              "      \"unit\": \"支\",\n"
              "      \"updated_at\": \"2025-03-02 00:00:00\"\n"
              "    }\n"
              "  ],\n"
              "  \"version\": \"1.0.0\"\n"
              "}");
}

TEST_F(ExportWipeTest, TwoProductsAreSeparatedAndNothingElseIsExported) {
    const Json p = product("a", 1);
    product("b", 2);
    stock_in(p["id"], 1);
    const std::string doc = exported();
    // Two product objects are separated by a closing brace, a comma and the next opening brace,
    // each at four spaces.
    EXPECT_NE(doc.find("    },\n    {\n"), std::string::npos);
    // No movement data leaves, not even a key that names stock_in.
    EXPECT_EQ(doc.find("stock_in"), std::string::npos);
    const Json parsed = Json::parse(doc);
    EXPECT_EQ(parsed["products"].size(), 2u);
}

TEST_F(ExportWipeTest, ExportedAtIsUtc) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // In POSIX form CST-8 puts local time eight hours ahead of UTC, so any conversion to local
    // time would show in the date.
    setenv("TZ", "CST-8", 1);
    tzset();
    set_now("2026-12-31 23:59:59");  // already 2027 in that zone
    const std::string doc = ok("export_data").get<std::string>();
    // The zone is restored before parsing or asserting, so nothing that fails afterwards can leave
    // CST-8 set for later tests.
    old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(Json::parse(doc)["exported_at"], "2026-12-31 23:59:59");
}

TEST_F(ExportWipeTest, WipeEmptiesEverythingAndReturnsToFirstUse) {
    const Json p = product("p", 5, 2);
    stock_in(p["id"], 1);
    stock_out(p["id"], 1);
    ok("create_customer",
       {{"customer", {{"name", "c"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    ok("save_settings", {{"settings", {{"auto_lock_minutes", 9}, {"default_unit", "箱"}, {"currency_symbol", "$"}}}});
    EXPECT_EQ(ok("wipe_all_data"), nullptr);
    // All seven tables are emptied, master_key included.
    for (const char* table : {"master_key", "products", "suppliers", "customers", "stock_in", "stock_out", "settings"})
        EXPECT_EQ(sql_int(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    EXPECT_EQ(ok("check_has_master_password"), false);
    EXPECT_EQ(err("get_products"), "应用已锁定");
    // With no key row the app counts as locked, and a second wipe is refused as well.
    EXPECT_EQ(err("wipe_all_data"), "应用已锁定");
    // A different password is accepted, which shows the old key row is gone rather than just
    // locked.
    setup("another password");
    EXPECT_EQ(ok("get_products"), Json::array());
    EXPECT_EQ(ok("get_settings"), Json({{"auto_lock_minutes", 5}, {"default_unit", "个"}, {"currency_symbol", "¥"}}));
    const Json d = ok("get_dashboard");
    EXPECT_EQ(d["product_count"], 0);
    EXPECT_EQ(d["total_stock_value"], 0.0);
    // 28 is the table count after a first open, so the wipe deletes rows and keeps the schema.
    EXPECT_EQ(sql_text("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "28");
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM product_costs"), 0);
}

TEST_F(ExportWipeTest, LockedWipeDeletesNothing) {
    product("p");
    ok("lock");
    // Both commands are refused while locked, and the product and key row remain.
    EXPECT_EQ(err("wipe_all_data"), "应用已锁定");
    EXPECT_EQ(err("export_data"), "应用已锁定");
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products"), 1);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM master_key"), 1);
}

}  // namespace
}  // namespace kestrova::test
