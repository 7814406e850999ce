/*
 * Runs one set of tests for both suppliers and customers, which share the same command shape.
 * Family holds, for one kind of party, its table, its argument key, its four command names, and
 * the movement table and column that refer to it. INSTANTIATE_TEST_SUITE_P runs every PartiesTest
 * once per Family and names each run after its table. create and list wrap that Family's commands,
 * so the test bodies stay generic. The tests cover newest-first listing, updates that keep
 * created_at, silent ignoring of unknown ids, rejection of missing fields, and deletion that
 * leaves movements in place.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

// Suppliers and customers behave alike; every test runs for both.
struct Family {
    std::string table, key, create, get, update, remove, movement_table, party_column;
    // Makes gtest show the table name in failure output instead of a byte dump.
    friend void PrintTo(const Family& f, std::ostream* os) { *os << f.table; }
};

class PartiesTest : public BackendTest, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override { setup(); }
    Json create(const std::string& name, const std::string& contact = "") {
        return ok(GetParam().create,
                  {{GetParam().key,
                    {{"name", name}, {"contact", contact}, {"phone", "1"}, {"address", "a"}, {"notes", ""}}}});
    }
    Json list() { return ok(GetParam().get); }
};

TEST_P(PartiesTest, CreateReturnsTheRecordAndListsNewestFirst) {
    EXPECT_EQ(list(), Json::array());
    const Json old = create("old");
    // Every existing row is backdated, so the record created next is certainly the newest.
    sql("UPDATE " + GetParam().table + " SET created_at = '2000-01-01 00:00:00'");
    set_now("2026-03-14 10:00:00");
    const Json fresh = create("张记", "张三");
    // The record has exactly seven fields.
    EXPECT_EQ(fresh.size(), 7u);
    EXPECT_EQ(fresh["contact"], "张三");
    EXPECT_EQ(fresh["created_at"], "2026-03-14 10:00:00");
    const Json listed = list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], fresh);
    EXPECT_EQ(listed[1]["id"], old["id"]);
}

TEST_P(PartiesTest, UpdateIgnoresCreatedAtAndKeepsThePlace) {
    const Json a = create("a");
    sql("UPDATE " + GetParam().table + " SET created_at = '2000-01-01 00:00:00'");
    const Json b = create("b");
    Json edited = a;
    edited["name"] = "a2";
    // A client-sent created_at and an unknown field are both ignored. The row keeps its old time
    // and therefore stays below b in the list.
    edited["created_at"] = "anything";
    edited["extra"] = 1;
    EXPECT_EQ(ok(GetParam().update, {{GetParam().key, edited}}), nullptr);
    const Json listed = list();
    EXPECT_EQ(listed[0]["id"], b["id"]);
    EXPECT_EQ(listed[1]["name"], "a2");
    EXPECT_EQ(listed[1]["created_at"], "2000-01-01 00:00:00");
}

TEST_P(PartiesTest, UnknownIdsAreIgnoredSilently) {
    create("kept");
    Json ghost = list()[0];
    ghost["id"] = "no-such-id";
    ghost["name"] = "ghost";
    // Update and delete of an id that matches nothing both answer ok with null rather than an
    // error.
    EXPECT_EQ(ok(GetParam().update, {{GetParam().key, ghost}}), nullptr);
    EXPECT_EQ(ok(GetParam().remove, {{"id", "no-such-id"}}), nullptr);
    EXPECT_EQ(list()[0]["name"], "kept");
}

TEST_P(PartiesTest, MissingFieldIsRejectedAndNothingStored) {
    // "phone" is left out, and the error names the party's argument key.
    EXPECT_TRUE(
        err(GetParam().create, {{GetParam().key, {{"name", "x"}, {"contact", ""}, {"address", ""}, {"notes", ""}}}})
            .starts_with("invalid args `" + GetParam().key + "`"));
    EXPECT_EQ(list(), Json::array());
}

TEST_P(PartiesTest, DeleteKeepsMovementsThatNameTheParty) {
    const Json party = create("gone");
    const Json p = product("p", 10);
    if (GetParam().movement_table == "stock_in") {
        EXPECT_EQ(stock_in(p["id"], 1, 1, party["id"])["supplier_name"], "gone");
    } else {
        EXPECT_EQ(stock_out(p["id"], 1, 1, party["id"])["customer_name"], "gone");
    }
    EXPECT_EQ(ok(GetParam().remove, {{"id", party["id"]}}), nullptr);
    EXPECT_EQ(list(), Json::array());
    // The movement row still holds the deleted party's id; only the name resolved when reading
    // becomes "".
    EXPECT_EQ(sql_text("SELECT " + GetParam().party_column + " FROM " + GetParam().movement_table), party["id"]);
    const Json rows = ok(GetParam().movement_table == "stock_in" ? "get_stock_in_records" : "get_stock_out_records");
    EXPECT_EQ(rows[0][GetParam().movement_table == "stock_in" ? "supplier_name" : "customer_name"], "");
}

INSTANTIATE_TEST_SUITE_P(Families, PartiesTest,
                         ::testing::Values(Family{"suppliers", "supplier", "create_supplier", "get_suppliers",
                                                  "update_supplier", "delete_supplier", "stock_in", "supplier_id"},
                                           Family{"customers", "customer", "create_customer", "get_customers",
                                                  "update_customer", "delete_customer", "stock_out", "customer_id"}),
                         [](const auto& info) { return info.param.table; });

// Uses BackendTest directly, so it calls setup itself. Suppliers and customers live in separate
// tables, so one name in each gives one row per list.
TEST_F(BackendTest, SupplierAndCustomerMayShareAName) {
    setup();
    const Json fields = {{"name", "同名"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}};
    ok("create_supplier", {{"supplier", fields}});
    ok("create_customer", {{"customer", fields}});
    EXPECT_EQ(ok("get_suppliers").size(), 1u);
    EXPECT_EQ(ok("get_customers").size(), 1u);
}

}  // namespace
}  // namespace kestrova::test
