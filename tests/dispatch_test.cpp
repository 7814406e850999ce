/*
 * Exercises the command table that the backend dispatches through. The tests check its size, the
 * answer to unknown names, the lock that guards most commands, argument checks that run before
 * that lock, tolerance of unknown keys, and SQLite errors passed back unchanged. Commands are
 * called by name through the fixture's ok, err, call and call_raw helpers, so the tests check the
 * exact text a caller receives.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

class DispatchTest : public BackendTest {};

// Valid arguments for every command that needs the unlocked state.
const std::vector<std::pair<std::string, Json>>& gated_calls() {
    // Each argument set is well formed, so the lock is the only thing left to refuse these calls;
    // ids such as x need not exist because no handler is reached.
    static const std::vector<std::pair<std::string, Json>> calls = {
        {"create_product",
         {{"product",
           {{"name", "a"},
            {"category", ""},
            {"unit", ""},
            {"buy_price", 1},
            {"sell_price", 1},
            {"stock", 1},
            {"min_stock", 0},
            {"notes", ""}}}}},
        {"get_products", Json::object()},
        {"update_product",
         {{"product",
           {{"id", "x"},
            {"name", "a"},
            {"category", ""},
            {"unit", ""},
            {"buy_price", 1},
            {"sell_price", 1},
            {"min_stock", 0},
            {"notes", ""}}}}},
        {"delete_product", {{"id", "x"}}},
        {"create_supplier",
         {{"supplier", {{"name", "s"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}}},
        {"get_suppliers", Json::object()},
        {"update_supplier",
         {{"supplier",
           {{"id", "x"},
            {"name", "s"},
            {"contact", ""},
            {"phone", ""},
            {"address", ""},
            {"notes", ""},
            {"created_at", ""}}}}},
        {"delete_supplier", {{"id", "x"}}},
        {"create_customer",
         {{"customer", {{"name", "c"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}}},
        {"get_customers", Json::object()},
        {"update_customer",
         {{"customer",
           {{"id", "x"},
            {"name", "c"},
            {"contact", ""},
            {"phone", ""},
            {"address", ""},
            {"notes", ""},
            {"created_at", ""}}}}},
        {"delete_customer", {{"id", "x"}}},
        {"create_stock_in",
         {{"record", {{"product_id", "x"}, {"supplier_id", ""}, {"quantity", 1}, {"unit_price", 1}, {"notes", ""}}}}},
        {"get_stock_in_records", Json::object()},
        {"create_stock_out",
         {{"record", {{"product_id", "x"}, {"customer_id", ""}, {"quantity", 1}, {"unit_price", 1}, {"notes", ""}}}}},
        {"get_stock_out_records", Json::object()},
        {"get_dashboard", Json::object()},
        {"export_data", Json::object()},
        {"wipe_all_data", Json::object()},
        {"get_sales_report", {{"report", {{"from", "2026-01-01"}, {"to", "2026-01-31"}, {"group", "day"}}}}},
        {"get_top_products", {{"report", {{"from", "2026-01-01"}, {"to", "2026-01-31"}}}}},
        {"get_slow_movers", {{"report", {{"from", "2026-01-01"}, {"to", "2026-01-31"}}}}},
    };
    return calls;
}

// The expected total is 26 + 10 + 3 + 5 + 1 + 4 + 1 = 50 entries.
TEST_F(DispatchTest, TableHasTheTwentySixCommandsAndThoseAddedSince) {
    // backup and CSV, reports, list queries, the wipe's password check, corrections
    EXPECT_EQ(command_count(), 26u + 10u + 3u + 5u + 1u + 4u + 1u);
}

TEST_F(DispatchTest, UnknownNameIsRejectedByTheChannel) {
    // Names must match exactly: upper case, the empty name and names close to real ones all miss.
    for (const char* name : {"get_data_key", "", "GET_PRODUCTS", "update_product_stock"}) {
        const CommandAnswer a = call(name);
        EXPECT_FALSE(a.ok);
        // The name is echoed as given, so the empty name gives "command", two spaces, then "not
        // found".
        EXPECT_EQ(a.body, "command " + std::string(name) + " not found");
    }
}

TEST_F(DispatchTest, EveryGuardedCommandAnswersLockedAndTouchesNothing) {
    setup();
    // Stock 4 is the marker checked after unlocking; any gated update, delete, movement or wipe
    // that slipped through would have changed it or removed the product.
    const Json p = product("kept", 4);
    ok("lock");
    for (const auto& [name, args] : gated_calls()) EXPECT_EQ(err(name, args), "应用已锁定") << name;
    ok("unlock", {{"password", kPassword}});
    const Json products = ok("get_products");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0]["stock"], 4.0);
    // The key row is still there, so the wipe_all_data in the list did not run either.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM master_key"), 1);
}

TEST_F(DispatchTest, UngatedCommandsAnswerWhileLocked) {
    // No setup runs here, so there is no master password and the app starts locked.
    EXPECT_EQ(ok("check_has_master_password"), false);
    EXPECT_EQ(ok("is_unlocked"), false);
    // lock answers null even when the app is already locked.
    EXPECT_EQ(ok("lock"), nullptr);
    // No settings row has been saved, so 5 is the default the command reports.
    EXPECT_EQ(ok("get_settings")["auto_lock_minutes"], 5);
    EXPECT_EQ(ok("save_settings",
                 {{"settings", {{"auto_lock_minutes", 9}, {"default_unit", "箱"}, {"currency_symbol", "$"}}}}),
              nullptr);
}

// A malformed argument is reported as such even while locked, before the handler runs.
TEST_F(DispatchTest, MalformedArgumentsAreRejectedBeforeTheLockCheck) {
    struct Case {
        std::string name;
        std::string args;
        std::string expected;
    };
    // The cases cover a missing key, wrong JSON types at the top level and inside a record, a
    // field that belongs to the other movement kind, a non-integer minute count, and text that is
    // not a JSON object. The product holding only a name reports just one field, category, rather
    // than every missing field.
    const std::vector<Case> cases = {
        {"delete_product", "{}",
         "invalid args `id` for command `delete_product`: command delete_product missing required key id"},
        {"delete_product", R"({"id":null})",
         "invalid args `id` for command `delete_product`: invalid type: null, expected a string"},
        {"delete_product", R"({"id":7})",
         "invalid args `id` for command `delete_product`: invalid type: a number, expected a string"},
        {"unlock", R"({"password":["x"]})",
         "invalid args `password` for command `unlock`: invalid type: an array, expected a string"},
        {"create_product", R"({"product":{"name":"a"}})",
         "invalid args `product` for command `create_product`: missing field `category`"},
        {"create_product",
         R"({"product":{"name":"a","category":"","unit":"","buy_price":"1","sell_price":1,"stock":1,"min_stock":0,"notes":""}})",
         "invalid args `product` for command `create_product`: invalid type for field `buy_price`: a string, expected "
         "a number"},
        {"create_supplier", R"({"supplier":{"name":"a","contact":"","address":"","notes":""}})",
         "invalid args `supplier` for command `create_supplier`: missing field `phone`"},
        {"update_customer", R"({"customer":{"id":"x","name":"a","contact":"","phone":"","address":"","notes":""}})",
         "invalid args `customer` for command `update_customer`: missing field `created_at`"},
        {"create_stock_out", R"({"record":{"product_id":"x","supplier_id":"","quantity":1,"unit_price":1,"notes":""}})",
         "invalid args `record` for command `create_stock_out`: missing field `customer_id`"},
        {"create_stock_in",
         R"({"record":{"product_id":"x","supplier_id":"","quantity":null,"unit_price":1,"notes":""}})",
         "invalid args `record` for command `create_stock_in`: invalid type for field `quantity`: null, expected a "
         "number"},
        {"save_settings", R"({"settings":{"auto_lock_minutes":1.5,"default_unit":"","currency_symbol":""}})",
         "invalid args `settings` for command `save_settings`: invalid value for field `auto_lock_minutes`: 1.5, "
         "expected an integer from 0 to 4294967295"},
        {"save_settings", "not json", ""},
        {"save_settings", "[]",
         "invalid args `settings` for command `save_settings`: the arguments are not a JSON object"},
    };
    for (const Case& c : cases) {
        const CommandAnswer a = call_raw(c.name, c.args);
        EXPECT_FALSE(a.ok) << c.name << " " << c.args;
        // An empty expected text marks the parse failure, whose detail comes from the JSON parser,
        // so only the prefix is checked.
        if (c.expected.empty()) {
            EXPECT_TRUE(a.body.starts_with("invalid args `settings` for command `save_settings`: ")) << a.body;
        } else {
            EXPECT_EQ(a.body, c.expected);
        }
    }
    // save_settings is not gated, yet none of its malformed calls stored a settings row.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM settings"), 0);
}

TEST_F(DispatchTest, UnknownKeysAreIgnored) {
    setup();
    // Both the top-level key unused and colour inside product are extra, and neither makes the
    // call fail.
    const Json p = ok("create_product", {{"unused", 1},
                                         {"product",
                                          {{"name", "a"},
                                           {"category", ""},
                                           {"unit", ""},
                                           {"buy_price", 1},
                                           {"sell_price", 2},
                                           {"stock", 3},
                                           {"min_stock", 0},
                                           {"notes", ""},
                                           {"colour", "red"}}}});
    // 11 is the product's own field count, the same keys the export writes, so colour was not
    // carried into the stored row.
    EXPECT_EQ(p.size(), 11u);
    EXPECT_FALSE(p.contains("colour"));
    // get_products needs no arguments and still accepts an object with an unknown key.
    EXPECT_EQ(ok("get_products", {{"anything", true}}).size(), 1u);
}

TEST_F(DispatchTest, StorageFailureCarriesSqliteMessage) {
    setup();
    const Json p = product();
    // The stock_in row references the product, so the delete hits the foreign key and SQLite's
    // message comes back after the database prefix.
    stock_in(p["id"], 1);
    EXPECT_EQ(err("delete_product", {{"id", p["id"]}}), "数据库错误: FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace kestrova::test
