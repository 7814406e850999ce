/*
 * Tests the query_stock_in and query_stock_out commands; each test runs twice, once for stock_in
 * with suppliers and once for stock_out with customers. The fixture derives the table, command and
 * party column names from the parameter. `at` writes movement rows straight into the table with a
 * chosen created_at, so times and ties are fixed. `times` runs the query command and returns the
 * created_at of each row in the order returned, so comparisons check both which rows came back and
 * their order.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

// The test parameter: kind picks the table and query command, party picks the create command and
// the `<party>_id` column; the instantiation pairs "in" with "supplier" and "out" with "customer".
struct MovementCase {
    std::string kind;   // "in" or "out"
    std::string party;  // "supplier" or "customer"
};

class QueryMovementsTest : public BackendTest, public ::testing::WithParamInterface<MovementCase> {
protected:
    // setup() runs before anything else touches the backend; each product starts with a stock of
    // 1000, well above the ten units the first test moves.
    void SetUp() override {
        setup();
        widget_ = product("Widget 小部件", 1000)["id"];
        bolt_ = product("螺栓", 1000)["id"];
        // The party name mixes Latin letters and CJK so that both kinds of text can find it.
        acme_ = ok(
            "create_" + party(),
            {{party(), {{"name", "ACME 贸易"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}})["id"];
    }
    const std::string& kind() const { return GetParam().kind; }
    const std::string& party() const { return GetParam().party; }
    std::string table() const { return "stock_" + kind(); }
    std::string command() const { return "query_stock_" + kind(); }

    // Every field of the query object is always sent, because a missing field is refused. Empty
    // text, from and to mean no filter, and the default limit of 1000 is the largest one accepted.
    static Json query(const std::string& text, const std::string& from = "", const std::string& to = "",
                      std::int64_t offset = 0, std::int64_t limit = 1000, const std::string& product_id = "") {
        return {{"query",
                 {{"text", text},
                  {"product_id", product_id},
                  {"from", from},
                  {"to", to},
                  {"offset", offset},
                  {"limit", limit}}}};
    }
    // A movement at a given time, written as the create command writes it.
    void at(const std::string& time, const std::string& product_id, double quantity, double price,
            const std::string& party_id = "", const std::string& notes = "") {
        // total_amount is computed here as quantity times price, e.g. 2 at 3 gives 6; an empty
        // party_id means no party. Strings go between single quotes as written, so they must hold
        // no quote.
        sql("INSERT INTO " + table() + " (id, product_id, " + party() + "_id, quantity, unit_price, total_amount, " +
            "notes, created_at) VALUES (lower(hex(randomblob(16))), '" + product_id + "', '" + party_id + "', " +
            std::to_string(quantity) + ", " + std::to_string(price) + ", " + std::to_string(quantity * price) + ", '" +
            notes + "', '" + time + "')");
    }
    // Only created_at is kept, so a test can compare row order as well as membership.
    std::vector<std::string> times(const Json& args) {
        std::vector<std::string> out;
        const Json page = ok(command(), args);
        for (const Json& m : page["rows"]) out.push_back(m["created_at"]);
        return out;
    }

    std::string widget_, bolt_, acme_;
};

// Four rows come through the create command, and two older bolt rows tie on time. Expected totals:
// quantity 1+2+3+4 from the widget and 1+2 from the bolt, which is 13; amount 2 × 10 + 3 = 23.
// Index 5 is the last row, an old bolt row whose product was deleted, so it is shown under a
// placeholder name. Index 0 is the newest row, which carries the party.
TEST_P(QueryMovementsTest, AllRowsEqualTheListInItsOrderTiesIncluded) {
    for (int i = 0; i < 4; ++i) {
        kind() == "in" ? stock_in(widget_, 1 + i, 2, acme_) : stock_out(widget_, 1 + i, 2, acme_);
    }
    at("2024-01-01 10:00:00", bolt_, 1, 1);
    at("2024-01-01 10:00:00", bolt_, 2, 1);                  // a tie with the row above
    sql("DELETE FROM products WHERE id = '" + bolt_ + "'");  // without foreign keys, as an older file may be
    const Json page = ok(command(), query(""));
    EXPECT_EQ(page["rows"], ok("get_stock_" + kind() + "_records"));
    EXPECT_EQ(page["total"], 6);
    EXPECT_EQ(page["total_quantity"], 1 + 2 + 3 + 4 + 1 + 2);
    EXPECT_EQ(page["total_amount"], 2 * (1 + 2 + 3 + 4) + 3);
    EXPECT_EQ(page["rows"][5]["product_name"], "已删除");
    EXPECT_EQ(page["rows"][0][party() + "_name"], "ACME 贸易");
}

// Each text must find only its row, newest first. Matching ignores case ("widget" finds "Widget").
// Texts of three or more characters and shorter ones both work, as the case notes show.
TEST_P(QueryMovementsTest, TextMatchesProductNamePartyNameOrNotes) {
    at("2024-01-01 10:00:00", widget_, 1, 1);
    at("2024-01-01 11:00:00", bolt_, 2, 1, acme_);
    at("2024-01-01 12:00:00", bolt_, 3, 1, "", "Urgent 加急订单");
    at("2024-01-01 13:00:00", bolt_, 4, 1, "", "常规");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"widget", {"2024-01-01 10:00:00"}},  // product name, trigram path
        {"小部", {"2024-01-01 10:00:00"}},    // product name, short text
        {"acme", {"2024-01-01 11:00:00"}},    // party name
        {"贸易", {"2024-01-01 11:00:00"}},
        {"urgent", {"2024-01-01 12:00:00"}},  // notes, trigram path
        {"加急", {"2024-01-01 12:00:00"}},    // notes, short text
        {"螺栓", {"2024-01-01 13:00:00", "2024-01-01 12:00:00", "2024-01-01 11:00:00"}},
        {"nothing", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(times(query(text)), expected) << text;
    // The three bolt rows sum to 2+3+4 = 9 units.
    const Json page = ok(command(), query("螺栓"));
    EXPECT_EQ(page["total"], 3);
    EXPECT_EQ(page["total_quantity"], 9.0);
    // With empty text, product_id alone filters to the one widget row.
    EXPECT_EQ(ok(command(), query("", "", "", 0, 1000, widget_))["total"], 1);
}

// The first row holds each text in more than one of product name, party name and notes. It must
// still count once, giving total 1, quantity 2 and amount 2 × 3 = 6. The second row matches none
// of the texts.
TEST_P(QueryMovementsTest, ARowMatchingSeveralWaysIsCountedOnce) {
    at("2024-01-01 10:00:00", bolt_, 2, 3, acme_, "螺栓 ACME 加急");
    at("2024-01-01 11:00:00", widget_, 5, 1, "", "");
    // Product name, party name and notes all hold each text; short texts and trigram texts.
    for (const char* text : {"螺栓", "ac", "acme", "加急", "E 加"}) {
        const Json page = ok(command(), query(text));
        EXPECT_EQ(page["total"], 1) << text;
        EXPECT_EQ(page["total_quantity"], 2.0) << text;
        EXPECT_EQ(page["total_amount"], 6.0) << text;
        EXPECT_EQ(times(query(text)), std::vector<std::string>{"2024-01-01 10:00:00"}) << text;
    }
}

TEST_P(QueryMovementsTest, TimeRangesCountAndSumEveryRowInside) {
    // Rows in several hours, with edges inside and on hour boundaries.
    const std::vector<std::string> stamps = {"2024-03-01 08:59:59", "2024-03-01 09:00:00", "2024-03-01 09:30:00",
                                             "2024-03-01 10:00:00", "2024-03-01 10:15:00", "2024-03-01 12:00:01",
                                             "2024-03-02 00:00:00"};
    for (std::size_t i = 0; i < stamps.size(); ++i) at(stamps[i], widget_, 1.0 + static_cast<double>(i), 10);
    // The reference count treats from as inclusive and to as exclusive, and an empty bound as
    // open. Plain string comparison is enough because the fixed "YYYY-MM-DD HH:MM:SS" form sorts
    // in time order. For example, 09:10..10:10 takes 09:30 (quantity 3) and 10:00 (quantity 4),
    // giving a count of 2, quantity 7 and amount 70.
    auto expected = [&](const std::string& from, const std::string& to) {
        std::int64_t count = 0;
        double quantity = 0;
        for (std::size_t i = 0; i < stamps.size(); ++i)
            if ((from.empty() || stamps[i] >= from) && (to.empty() || stamps[i] < to)) {
                ++count;
                quantity += 1.0 + static_cast<double>(i);
            }
        return std::pair{count, quantity};
    };
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"", ""},
        {"2024-03-01 09:00:00", ""},
        {"", "2024-03-01 10:00:00"},
        {"2024-03-01 09:10:00", "2024-03-01 10:10:00"},  // two edge hours, nothing between
        {"2024-03-01 09:30:00", "2024-03-01 09:30:01"},  // one hour
        {"2024-03-01 08:59:59", "2024-03-02 00:00:00"},  // whole hours between the edges
        {"2024-03-01 08:59:59", "2024-03-02 00:00:01"},
        {"2024-03-01 11:00:00", "2024-03-01 09:00:00"},  // to before from
        {"2025-01-01 00:00:00", ""},
    };
    for (const auto& [from, to] : ranges) {
        const Json page = ok(command(), query("", from, to));
        const auto [count, quantity] = expected(from, to);
        EXPECT_EQ(page["total"], count) << from << " .. " << to;
        EXPECT_DOUBLE_EQ(page["total_quantity"].get<double>(), quantity) << from << " .. " << to;
        EXPECT_DOUBLE_EQ(page["total_amount"].get<double>(), quantity * 10) << from << " .. " << to;
        // The row count equals the total only because every range holds at most seven rows, below
        // the limit.
        EXPECT_EQ(page["rows"].size(), static_cast<std::size_t>(count));
        // The same range with a text that every row passes goes through the rows.
        const Json direct = ok(command(), query("widget", from, to));
        EXPECT_EQ(direct["total"], count);
        EXPECT_EQ(direct["rows"], page["rows"]);
    }
}

// 3 widgets at 2 plus 5 bolts at 1 give a quantity of 8 and an amount of 11.
TEST_P(QueryMovementsTest, HourlySumsFollowCreateAndWipeAndAreBuiltForAnOlderFile) {
    kind() == "in" ? stock_in(widget_, 3, 2) : stock_out(widget_, 3, 2);
    at("2024-01-01 10:00:00", bolt_, 5, 1);
    EXPECT_EQ(ok(command(), query(""))["total_quantity"], 8.0);
    // A file from before the hourly sums: they are built from its rows at open.
    state_.reset();
    // The tables are dropped between the reset and the restart, so the reopened file lacks them
    // and the sums must be rebuilt from the rows.
    sql("DROP TABLE " + table() + "_hourly; DROP TABLE movement_index_state;");
    restart();
    ok("unlock", {{"password", kPassword}});
    const Json page = ok(command(), query("", "2023-01-01 00:00:00", ""));
    EXPECT_EQ(page["total"], 2);
    EXPECT_EQ(page["total_amount"], 11.0);
    ok("wipe_all_data");
    // Wiping the data must also empty the hourly sums, not just the movement rows.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM " + table() + "_hourly"), 0);
}

TEST_P(QueryMovementsTest, WindowsNeitherOverlapNorSkip) {
    // Nine rows spread over three seconds (i % 3), with quantity 1+i. Second :00 holds 1, 4, 7;
    // second :01 holds 2, 5, 8; second :02 holds 3, 6, 9.
    for (int i = 0; i < 9; ++i) at("2024-01-01 10:00:0" + std::to_string(i % 3), widget_, 1 + i, 1);
    const std::vector<std::string> all = times(query(""));
    std::vector<std::string> paged;
    // Offsets 0, 4 and 8 with limit 4 return 4, 4 and 1 rows, so together they must rebuild the
    // full list with no repeats or gaps.
    for (int offset = 0; offset < 9; offset += 4)
        for (const std::string& t : times(query("", "", "", offset, 4))) paged.push_back(t);
    EXPECT_EQ(paged, all);
    const Json rows = ok(command(), query(""))["rows"];
    std::vector<double> quantities;
    for (const Json& m : rows) quantities.push_back(m["quantity"]);
    // Newest first; within one second the later insert first, as the list shows them.
    EXPECT_EQ(quantities, (std::vector<double>{9, 6, 3, 8, 5, 2, 7, 4, 1}));
}

// Only the exact stored form of time is accepted: a date alone or a "T" separator is refused.
// Offset below 0 and limit above 1000 are refused with their value in the message.
TEST_P(QueryMovementsTest, RefusesTimesNotInTheStoredForm) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {query("", "2024-01-01"), "查询无效: from 不是 \"YYYY-MM-DD HH:MM:SS\" 形式的时间: 2024-01-01"},
        {query("", "", "2024-01-01T00:00:00"),
         "查询无效: to 不是 \"YYYY-MM-DD HH:MM:SS\" 形式的时间: 2024-01-01T00:00:00"},
        {query("", "", "", -1), "查询无效: offset 不能小于 0: -1"},
        {query("", "", "", 0, 1001), "查询无效: limit 必须在 0 到 1000 之间: 1001"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(err(command(), args), text) << args.dump();
    // A missing field is refused when the arguments are read, with a different message from the
    // range checks.
    Json missing = query("");
    missing["query"].erase("product_id");
    EXPECT_EQ(err(command(), missing),
              "invalid args `query` for command `" + command() + "`: missing field `product_id`");
}

// The name generator adds "in" or "out" to each test name.
INSTANTIATE_TEST_SUITE_P(InAndOut, QueryMovementsTest,
                         ::testing::Values(MovementCase{"in", "supplier"}, MovementCase{"out", "customer"}),
                         [](const auto& info) { return info.param.kind; });

}  // namespace
}  // namespace kestrova::test
