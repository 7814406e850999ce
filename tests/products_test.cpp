/*
 * Tests the product commands through BackendTest: create, list, update, delete, retire and single
 * fetch. ProductsTest sets up an unlocked store before each test. update_args builds a full
 * product that includes a stock field, so updates can be shown to ignore it, and listed_names
 * reads get_products in order. The tests check the exact JSON text of a created record, that names
 * are neither validated nor unique, and that update leaves stock and created_at alone while moving
 * the product to the top. They also check that delete is refused while movements refer to the
 * product, and how get_product answers and rejects its arguments.
 */
#include <regex>

#include "support.hpp"

namespace kestrova::test {
namespace {

class ProductsTest : public BackendTest {
protected:
    void SetUp() override { setup(); }
    // stock 999 is sent on purpose; an update must never store it.
    Json update_args(const std::string& id, const std::string& name) {
        return {{"product",
                 {{"id", id},
                  {"name", name},
                  {"category", "c"},
                  {"unit", "箱"},
                  {"buy_price", 1.5},
                  {"sell_price", 2.5},
                  {"min_stock", 3},
                  {"notes", "n"},
                  {"stock", 999}}}};
    }
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const Json& p : ok("get_products")) names.push_back(p["name"]);
        return names;
    }
};

TEST_F(ProductsTest, CreateReturnsTheRecordAsStored) {
    // call_raw passes the argument text as is, so integers such as 2, 5 and 1 go in and come back
    // printed as 2.0, 5.0 and 1.0.
    const CommandAnswer a =
        call_raw("create_product", R"({"product":{"name":"笔","category":"文具","unit":"支","buy_price":2,)"
                                   R"("sell_price":3.25,"stock":5,"min_stock":1,"notes":"备注"}})");
    ASSERT_TRUE(a.ok) << a.body;
    const Json p = Json::parse(a.body);
    // The id must be a lowercase version-4 UUID: '4' opens the third group and 8, 9, a or b opens
    // the fourth.
    EXPECT_TRUE(std::regex_match(p["id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Both timestamps equal the fixture's starting clock, since no set_now was called. The field
    // order of the answer text is part of what is checked.
    EXPECT_EQ(a.body,
              R"({"id":")" + p["id"].get<std::string>() +
                  R"(","name":"笔","category":"文具","unit":"支","buy_price":2.0,"sell_price":3.25,"stock":5.0,)"
                  R"("min_stock":1.0,"notes":"备注","created_at":"2026-03-14 09:26:53",)"
                  R"("updated_at":"2026-03-14 09:26:53"})");
    EXPECT_EQ(ok("get_products"), Json::array({p}));
}

TEST_F(ProductsTest, NamesAreNeitherCheckedNorUnique) {
    const Json a = product(""), b = product("同名"), c = product("同名");
    EXPECT_NE(b["id"], c["id"]);
    EXPECT_EQ(ok("get_products").size(), 3u);
    EXPECT_EQ(a["name"], "");
}

TEST_F(ProductsTest, UpdateRewritesFieldsButNeverStock) {
    const Json p = product("old", 7);
    sql("UPDATE products SET updated_at = '2000-01-01 00:00:00', created_at = '2000-01-01 00:00:00'");
    set_now("2026-03-15 00:00:01");
    EXPECT_EQ(ok("update_product", update_args(p["id"], "new")), nullptr);
    const Json stored = ok("get_products")[0];
    EXPECT_EQ(stored["name"], "new");
    EXPECT_EQ(stored["unit"], "箱");
    EXPECT_EQ(stored["buy_price"], 1.5);
    EXPECT_EQ(stored["min_stock"], 3.0);
    EXPECT_EQ(stored["stock"], 7.0);
    EXPECT_EQ(stored["created_at"], "2000-01-01 00:00:00");
    EXPECT_EQ(stored["updated_at"], "2026-03-15 00:00:01");
}

TEST_F(ProductsTest, UpdateOfUnknownIdIsNotFoundAndChangesNothing) {
    product("kept");
    // Names and update times of all rows, concatenated, so any write by the refused update would
    // change this text.
    const std::string before = sql_text("SELECT group_concat(name || updated_at) FROM products");
    EXPECT_EQ(err("update_product", update_args("no-such-id", "x")), "未找到记录: no-such-id");
    EXPECT_EQ(sql_text("SELECT group_concat(name || updated_at) FROM products"), before);
}

TEST_F(ProductsTest, ListIsNewestChangeFirst) {
    EXPECT_EQ(ok("get_products"), Json::array());
    const Json a = product("a"), b = product("b"), c = product("c");
    // This makes b newest, then c, then a.
    sql("UPDATE products SET updated_at = CASE name WHEN 'a' THEN '2001-01-01 00:00:00' WHEN 'b' THEN "
        "'2003-01-01 00:00:00' ELSE '2002-01-01 00:00:00' END");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"b", "c", "a"}));
    ok("update_product", update_args(a["id"], "a"));  // the oldest comes to the top
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ProductsTest, DeleteIsRefusedWhileMovementsNameTheProduct) {
    const Json used = product("used", 1), unused = product("unused");
    stock_in(used["id"], 1);
    // The stock_in row refers to "used", so its delete hits the foreign key. Deleting an unknown
    // id is not an error.
    EXPECT_EQ(err("delete_product", {{"id", used["id"]}}), "数据库错误: FOREIGN KEY constraint failed");
    EXPECT_EQ(ok("delete_product", {{"id", unused["id"]}}), nullptr);
    EXPECT_EQ(ok("delete_product", {{"id", "no-such-id"}}), nullptr);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"used"}));
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM stock_in"), 1);
}

TEST_F(ProductsTest, GetProductAnswersOneProductInTheListsForm) {
    set_now("2026-05-01 10:00:00");
    const Json tea = product("茶", 3, 1.5);
    set_now("2026-05-02 11:00:00");
    product("茶", 9);  // the same name, another id
    ok("set_product_retired", {{"retirement", {{"id", tea["id"]}, {"retired", true}}}});
    // Only tea remains, so get_products must be exactly get_product's answer wrapped in brackets.
    // Tea is retired, yet it is still listed, and its updated_at is still the first clock value
    // although retirement happened after the clock moved.
    sql("DELETE FROM products WHERE id <> '" + tea["id"].get<std::string>() + "'");

    const CommandAnswer one = call("get_product", {{"id", tea["id"]}});
    ASSERT_TRUE(one.ok) << one.body;
    EXPECT_EQ("[" + one.body + "]", call("get_products").body);
    EXPECT_EQ(Json::parse(one.body)["stock"], 3.0);
    EXPECT_EQ(Json::parse(one.body)["updated_at"], "2026-05-01 10:00:00");

    EXPECT_EQ(err("get_product", {{"id", "no-such-id"}}), "未找到记录: no-such-id");
    // An empty id is looked up like any other and reported as not found.
    EXPECT_EQ(err("get_product", {{"id", ""}}), "未找到记录: ");
    ok("lock");
    // The lock check covers get_product as well.
    EXPECT_EQ(err("get_product", {{"id", tea["id"]}}), "应用已锁定");
}

TEST_F(ProductsTest, GetProductRejectsMalformedArguments) {
    const struct {
        const char* args;
        const char* expected;
    } cases[] = {
        {"{}", "invalid args `id` for command `get_product`: command get_product missing required key id"},
        {R"({"id":7})", "invalid args `id` for command `get_product`: invalid type: a number, expected a string"},
        {R"({"id":null})", "invalid args `id` for command `get_product`: invalid type: null, expected a string"},
        {"[]", "invalid args `id` for command `get_product`: the arguments are not a JSON object"},
    };
    // Each argument text is given unparsed, and each error names `id`, even when the whole
    // argument value is not an object.
    for (const auto& c : cases) {
        const CommandAnswer a = call_raw("get_product", c.args);
        EXPECT_FALSE(a.ok) << c.args;
        EXPECT_EQ(a.body, c.expected) << c.args;
    }
}

}  // namespace
}  // namespace kestrova::test
