/*
 * Tests the query_suppliers and query_customers commands, run once for each party kind. `make`
 * creates a party through create_<kind> with a fixed phone and address. `names` runs the query and
 * returns the names in the order returned. The tests check that an empty query equals the get
 * list, that text matches the lower-cased name or contact only, that paging keeps ties in place,
 * and how bad queries are refused.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

// The party query has only text, offset and limit, with no time or product filter.
Json party_query(const std::string& text, std::int64_t offset = 0, std::int64_t limit = 1000) {
    return {{"query", {{"text", text}, {"offset", offset}, {"limit", limit}}}};
}

class QueryPartiesTest : public BackendTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override { setup(); }
    // "supplier" or "customer"
    const std::string& kind() const { return GetParam(); }

    Json make(const std::string& name, const std::string& contact, const std::string& notes = "") {
        return ok("create_" + kind(), {{kind(),
                                        {{"name", name},
                                         {"contact", contact},
                                         {"phone", "13800000000"},
                                         {"address", "地址"},
                                         {"notes", notes}}}});
    }
    std::vector<std::string> names(const Json& args) {
        std::vector<std::string> out;
        const Json page = ok("query_" + kind() + "s", args);
        for (const Json& p : page["rows"]) out.push_back(p["name"]);
        return out;
    }
};

TEST_P(QueryPartiesTest, AllRowsEqualTheListInItsOrder) {
    make("甲公司", "张三");
    make("乙公司", "李四");
    make("丙商行", "Wang");
    // The first two parties share one time; the third keeps its newer creation time and so comes
    // first. Within the tie, the party made first is listed first.
    sql("UPDATE " + kind() + "s SET created_at = '2024-05-01 08:00:00' WHERE name <> '丙商行'");  // a tie
    const Json page = ok("query_" + kind() + "s", party_query(""));
    EXPECT_EQ(page["total"], 3);
    EXPECT_EQ(page["rows"], ok("get_" + kind() + "s"));
    EXPECT_EQ(names(party_query("")), (std::vector<std::string>{"丙商行", "甲公司", "乙公司"}));
}

TEST_P(QueryPartiesTest, TextMatchesLowerCasedNameOrContact) {
    make("甲公司", "张三", "备注里的张三");
    make("乙公司", "李四");
    make("ACME 商行", "Wang Wu");
    // Distinct times make the newest-first order predictable, so "公司" lists 乙公司 before 甲公司.
    sql("UPDATE " + kind() +
        "s SET created_at = CASE name WHEN '甲公司' THEN '2024-01-01 00:00:01' "
        "WHEN '乙公司' THEN '2024-01-01 00:00:02' ELSE '2024-01-01 00:00:03' END");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"张", {"甲公司"}},  // contact
        {"公司", {"乙公司", "甲公司"}},
        {"acme", {"ACME 商行"}},
        {"WANG", {"ACME 商行"}},
        {"备注", {}},  // notes are not searched
        {"138", {}},   // nor the phone
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(names(party_query(text)), expected) << text;
        // The total must agree with the number of rows shown, including zero when nothing matches.
        EXPECT_EQ(ok("query_" + kind() + "s", party_query(text))["total"], expected.size()) << text;
    }
}

TEST_P(QueryPartiesTest, WindowsNeitherOverlapNorSkip) {
    // Twelve parties that all tie on time are read in windows at offsets 0, 5 and 10, which return
    // 5, 5 and 2 rows. The first one made comes first, and offset 12 is past the end, so it
    // returns an empty array.
    for (int i = 0; i < 12; ++i) make("名称" + std::to_string(i), "");
    sql("UPDATE " + kind() + "s SET created_at = '2024-05-01 08:00:00'");  // all tie
    const std::vector<std::string> all = names(party_query(""));
    std::vector<std::string> paged;
    for (int offset = 0; offset < 12; offset += 5)
        for (const std::string& n : names(party_query("", offset, 5))) paged.push_back(n);
    EXPECT_EQ(paged, all);
    EXPECT_EQ(all.front(), "名称0");
    EXPECT_EQ(ok("query_" + kind() + "s", party_query("", 12, 5))["rows"], Json::array());
}

TEST_P(QueryPartiesTest, RefusesWindowsOutOfRangeAndMalformedQueries) {
    const std::string command = "query_" + kind() + "s";
    // Range checks and missing or null fields give two different kinds of message.
    EXPECT_EQ(err(command, party_query("", -5, 10)), "查询无效: offset 不能小于 0: -5");
    EXPECT_EQ(err(command, party_query("", 0, 5000)), "查询无效: limit 必须在 0 到 1000 之间: 5000");
    EXPECT_EQ(err(command, {{"query", {{"text", ""}, {"offset", 0}}}}),
              "invalid args `query` for command `" + command + "`: missing field `limit`");
    EXPECT_EQ(
        err(command, {{"query", {{"text", nullptr}, {"offset", 0}, {"limit", 1}}}}),
        "invalid args `query` for command `" + command + "`: invalid type for field `text`: null, expected a string");
}

INSTANTIATE_TEST_SUITE_P(SuppliersAndCustomers, QueryPartiesTest, ::testing::Values("supplier", "customer"));

}  // namespace
}  // namespace kestrova::test
