// The sales reports through the command table, on a small shop whose figures are
// worked out by hand below, in time zones far east and west of UTC.
#include <cstdlib>
#include <ctime>
#include <optional>

#include "support.hpp"

namespace kestrova::test {
namespace {

// Sets the process's time zone for one test and restores it afterwards. POSIX
// rules need no zone database: "CST-8" is Asia/Shanghai (UTC+8, no summer time)
// and "PST8PDT,M3.2.0,M11.1.0" America/Los_Angeles (UTC-8, UTC-7 from the second
// Sunday of March to the first Sunday of November).
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

constexpr const char* kShanghai = "CST-8";
constexpr const char* kLosAngeles = "PST8PDT,M3.2.0,M11.1.0";

Json period(const std::string& from, const std::string& to, const std::string& group = "day") {
    return {{"report", {{"from", from}, {"to", to}, {"group", group}}}};
}

struct Day {
    std::string period;
    double revenue, gross_profit, purchases;
};

class ReportsTest : public BackendTest {
protected:
    void SetUp() override { setup(); }

    // Moves the newest movement of `table` to the UTC time `at`.
    void at(const char* table, const Json& movement, const std::string& time) {
        sql(std::string("UPDATE ") + table + " SET created_at = '" + time + "' WHERE id = '" +
            movement["id"].get<std::string>() + "'");
    }

    // The shop, in the order its movements happened (UTC times; Shanghai is 8 hours
    // ahead, so its 2026-03-02 begins at 2026-03-01 16:00:00 UTC):
    //   tea    created with 10 at buy price 4, average 4
    //   s1     2026-03-01 02:00:00  sells 2 tea at 10      revenue 20, cost 2 × 4 = 8
    //   p1     2026-03-01 06:00:00  buys 8 tea at 7 (56)   average (8 × 4 + 56) / 16 = 5.5
    //   s2     2026-03-01 15:59:59  sells 4 tea at 12      revenue 48, cost 4 × 5.5 = 22
    //   s3     2026-03-01 16:00:00  sells 2 tea at 12      revenue 24, cost 11
    //   sugar  created with 5 at buy price 2, never purchased
    //   s4     2026-03-02 03:00:00  sells 3 sugar at 5     revenue 15, cost 6
    //   coffee created with 0 at buy price 9
    //   p2     2026-03-02 20:00:00  buys 5 coffee at 12    average 12 (nothing was in stock)
    //   s5     2026-03-02 21:00:00  sells 1 coffee at 16   revenue 16, cost 12
    //   salt   created with 0, never moved
    void build_shop() {
        tea = product("茶叶", 10, 4)["id"];
        at("stock_out", stock_out(tea, 2, 10), "2026-03-01 02:00:00");
        at("stock_in", stock_in(tea, 8, 7), "2026-03-01 06:00:00");
        at("stock_out", stock_out(tea, 4, 12), "2026-03-01 15:59:59");
        at("stock_out", stock_out(tea, 2, 12), "2026-03-01 16:00:00");
        sugar = product("白糖", 5, 2)["id"];
        at("stock_out", stock_out(sugar, 3, 5), "2026-03-02 03:00:00");
        coffee = product("咖啡", 0, 9)["id"];
        at("stock_in", stock_in(coffee, 5, 12), "2026-03-02 20:00:00");
        at("stock_out", stock_out(coffee, 1, 16), "2026-03-02 21:00:00");
        product("盐", 0, 1);
    }

    void expect_series(const Json& report, const std::vector<Day>& days) {
        ASSERT_EQ(report["series"].size(), days.size()) << report.dump();
        for (std::size_t i = 0; i < days.size(); ++i) {
            const Json& p = report["series"][i];
            SCOPED_TRACE(days[i].period);
            EXPECT_EQ(p["period"], days[i].period);
            EXPECT_DOUBLE_EQ(p["revenue"].get<double>(), days[i].revenue);
            EXPECT_DOUBLE_EQ(p["gross_profit"].get<double>(), days[i].gross_profit);
            EXPECT_DOUBLE_EQ(p["purchases"].get<double>(), days[i].purchases);
        }
    }

    std::string tea, sugar, coffee;
};

TEST_F(ReportsTest, HandWorkedShopByLocalDayInShanghai) {
    TimeZone zone(kShanghai);
    build_shop();
    // A later change of the buy price does not change what was sold at the average.
    ok("update_product", {{"product",
                           {{"id", tea},
                            {"name", "茶叶"},
                            {"category", ""},
                            {"unit", "个"},
                            {"buy_price", 100},
                            {"sell_price", 0},
                            {"min_stock", 0},
                            {"notes", ""}}}});

    const Json r = ok("get_sales_report", period("2026-03-01", "2026-03-03"));
    // 03-01: s1 and s2 (23:59:59 local); 03-02: s3 (00:00:00 local) and s4; 03-03: p2 and s5.
    expect_series(r, {{"2026-03-01", 68, 38, 56}, {"2026-03-02", 39, 22, 0}, {"2026-03-03", 16, 4, 60}});
    EXPECT_DOUBLE_EQ(r["revenue"].get<double>(), 123);
    EXPECT_DOUBLE_EQ(r["cogs"].get<double>(), 59);
    EXPECT_DOUBLE_EQ(r["gross_profit"].get<double>(), 64);
    EXPECT_DOUBLE_EQ(r["margin"].get<double>(), 64.0 / 123.0);
    EXPECT_DOUBLE_EQ(r["purchases"].get<double>(), 116);
    EXPECT_EQ(r["sales_count"], 5);
    EXPECT_DOUBLE_EQ(r["units_sold"].get<double>(), 12);

    const Json one = ok("get_sales_report", period("2026-03-02", "2026-03-02"));
    EXPECT_DOUBLE_EQ(one["revenue"].get<double>(), 39);
    EXPECT_DOUBLE_EQ(one["cogs"].get<double>(), 17);
    EXPECT_DOUBLE_EQ(one["margin"].get<double>(), 22.0 / 39.0);
    EXPECT_EQ(one["sales_count"], 2);

    // Weeks run Monday to Sunday (2026-03-01 is a Sunday) and are cut to the period.
    expect_series(ok("get_sales_report", period("2026-02-25", "2026-03-03", "week")),
                  {{"2026-02-25", 68, 38, 56}, {"2026-03-02", 55, 26, 60}});
    expect_series(ok("get_sales_report", period("2026-01-31", "2026-03-03", "month")),
                  {{"2026-01", 0, 0, 0}, {"2026-02", 0, 0, 0}, {"2026-03", 123, 64, 116}});
}

TEST_F(ReportsTest, TheSameShopInOtherTimeZones) {
    {
        TimeZone zone("UTC0");
        build_shop();
        expect_series(ok("get_sales_report", period("2026-03-01", "2026-03-02")),
                      {{"2026-03-01", 92, 51, 56}, {"2026-03-02", 31, 13, 60}});
    }
    // Los Angeles is 8 hours behind: s1 and p1 fall on its 02-28, s4 on its 03-01.
    TimeZone zone(kLosAngeles);
    expect_series(ok("get_sales_report", period("2026-02-28", "2026-03-02")),
                  {{"2026-02-28", 20, 12, 56}, {"2026-03-01", 87, 48, 0}, {"2026-03-02", 16, 4, 60}});
}

TEST_F(ReportsTest, SummerTimeShortensTheDayItBegins) {
    TimeZone zone(kLosAngeles);
    const std::string p = product("p", 10, 1)["id"];
    // 2026-03-08 has 23 hours there: it ends at 07:00 UTC of 03-09, not 08:00.
    at("stock_out", stock_out(p, 1, 3), "2026-03-09 06:59:59");
    at("stock_out", stock_out(p, 1, 5), "2026-03-09 07:00:00");
    expect_series(ok("get_sales_report", period("2026-03-08", "2026-03-09")),
                  {{"2026-03-08", 3, 2, 0}, {"2026-03-09", 5, 4, 0}});
}

TEST_F(ReportsTest, BestSellersAndSlowMovers) {
    TimeZone zone(kShanghai);
    build_shop();
    const Json top = ok("get_top_products", period("2026-03-01", "2026-03-03"));
    auto names = [](const Json& rows) {
        std::vector<std::string> out;
        for (const Json& row : rows) out.push_back(row["name"]);
        return out;
    };
    // Coffee sold more than sugar (16 to 15) but earned less (4 to 9).
    EXPECT_EQ(names(top["by_revenue"]), (std::vector<std::string>{"茶叶", "咖啡", "白糖"}));
    EXPECT_EQ(names(top["by_gross_profit"]), (std::vector<std::string>{"茶叶", "白糖", "咖啡"}));
    const Json& first = top["by_revenue"][0];
    EXPECT_EQ(first["product_id"], tea);
    EXPECT_DOUBLE_EQ(first["units_sold"].get<double>(), 8);
    EXPECT_DOUBLE_EQ(first["revenue"].get<double>(), 92);
    EXPECT_DOUBLE_EQ(first["cogs"].get<double>(), 41);
    EXPECT_DOUBLE_EQ(first["gross_profit"].get<double>(), 51);
    EXPECT_DOUBLE_EQ(first["margin"].get<double>(), 51.0 / 92.0);

    // On 03-03 only coffee sold: tea (10 left at 5.5) and sugar (2 at 2) sat still;
    // salt has no stock. The last sale is the latest one before the period.
    const Json slow = ok("get_slow_movers", {{"report", {{"from", "2026-03-03"}, {"to", "2026-03-03"}}}});
    ASSERT_EQ(slow.size(), 2u) << slow.dump();
    EXPECT_EQ(slow[0]["product_id"], tea);
    EXPECT_DOUBLE_EQ(slow[0]["stock"].get<double>(), 10);
    EXPECT_DOUBLE_EQ(slow[0]["stock_value"].get<double>(), 55);
    EXPECT_EQ(slow[0]["last_sale_at"], "2026-03-01 16:00:00");
    EXPECT_EQ(slow[1]["name"], "白糖");
    EXPECT_DOUBLE_EQ(slow[1]["stock_value"].get<double>(), 4);
    EXPECT_EQ(slow[1]["last_sale_at"], "2026-03-02 03:00:00");
    EXPECT_EQ(ok("get_slow_movers", {{"report", {{"from", "2026-02-01"}, {"to", "2026-02-28"}}}})[0]["last_sale_at"],
              "");

    // A long period groups by the product-ordered index; the answer is the same.
    EXPECT_EQ(ok("get_top_products", period("2026-01-01", "2026-12-31")), top);

    const Json none = ok("get_top_products", period("2026-04-01", "2026-04-30"));
    EXPECT_TRUE(none["by_revenue"].empty());
    EXPECT_TRUE(none["by_gross_profit"].empty());
}

TEST_F(ReportsTest, EmptyPeriodHasZeroMargin) {
    EXPECT_EQ(call("get_sales_report", period("2024-02-28", "2024-03-01")).body,
              R"({"revenue":0.0,"purchases":0.0,"cogs":0.0,"gross_profit":0.0,"margin":0.0,"sales_count":0,)"
              R"("units_sold":0.0,"series":[{"period":"2024-02-28","revenue":0.0,"gross_profit":0.0,"purchases":0.0},)"
              R"({"period":"2024-02-29","revenue":0.0,"gross_profit":0.0,"purchases":0.0},)"
              R"({"period":"2024-03-01","revenue":0.0,"gross_profit":0.0,"purchases":0.0}]})");
}

TEST_F(ReportsTest, RefusesMalformedPeriods) {
    const std::string prefix = "invalid args `report` for command `get_sales_report`: ";
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"from", "2026-02-30"}, {"to", "2026-03-01"}, {"group", "day"}},
         "invalid value for field `from`: \"2026-02-30\", expected a date YYYY-MM-DD"},
        {{{"from", "2026-3-01"}, {"to", "2026-03-01"}, {"group", "day"}},
         "invalid value for field `from`: \"2026-3-01\", expected a date YYYY-MM-DD"},
        {{{"from", "2026-03-02"}, {"to", "2026-03-01"}, {"group", "day"}},
         "invalid value for field `to`: \"2026-03-01\" is before `from`"},
        {{{"from", "2026-03-01"}, {"to", "2026-03-01"}, {"group", "year"}},
         "invalid value for field `group`: \"year\", expected day, week or month"},
        {{{"from", "2026-03-01"}, {"to", "2026-03-01"}}, "missing field `group`"},
        {{{"from", "2026-03-01"}, {"to", 20260301}, {"group", "day"}},
         "invalid type for field `to`: a number, expected a string"},
        {{{"from", "1000-01-01"}, {"to", "9999-12-31"}, {"group", "day"}}, "the period has more than 10000 points"},
    };
    for (const auto& [report, text] : cases) EXPECT_EQ(err("get_sales_report", {{"report", report}}), prefix + text);
    EXPECT_EQ(err("get_slow_movers", {{"report", {{"from", "x"}, {"to", "2026-03-01"}}}}),
              "invalid args `report` for command `get_slow_movers`: invalid value for field `from`: \"x\", expected a "
              "date YYYY-MM-DD");
    EXPECT_EQ(ok("get_sales_report", period("1200-01-01", "2026-12-31", "month"))["series"].size(), 827u * 12);
}

TEST_F(ReportsTest, AFileWithoutTheLedgerGainsItFromItsHistory) {
    TimeZone zone(kShanghai);
    build_shop();
    const Json before = ok("get_sales_report", period("2026-03-01", "2026-03-03"));
    const Json top_before = ok("get_top_products", period("2026-03-01", "2026-03-03"));
    // The shape of a file written before the ledger existed.
    sql("DROP INDEX idx_stock_out_report; DROP INDEX idx_stock_out_product_report; DROP INDEX idx_stock_in_report;"
        "ALTER TABLE stock_out DROP COLUMN cost_amount; DROP TRIGGER product_costs_on_create;"
        "DROP TABLE product_costs; DROP TABLE cost_ledger;");
    restart();
    ok("unlock", {{"password", kPassword}});
    EXPECT_EQ(ok("get_sales_report", period("2026-03-01", "2026-03-03")), before);
    EXPECT_EQ(ok("get_top_products", period("2026-03-01", "2026-03-03")), top_before);
    EXPECT_EQ(sql_text("SELECT avg_cost FROM product_costs WHERE product_id = '" + tea + "'"), "5.5");

    // Movements written by a program that does not keep the ledger are booked at the
    // next start.
    sql("INSERT INTO stock_in (id, product_id, quantity, unit_price, total_amount, created_at) VALUES "
        "('old-in', '" +
        tea +
        "', 10, 8.5, 85, '2026-03-04 01:00:00');"
        "INSERT INTO stock_out (id, product_id, quantity, unit_price, total_amount, created_at) VALUES "
        "('old-out', '" +
        tea +
        "', 4, 10, 40, '2026-03-04 02:00:00');"
        "UPDATE products SET stock = stock + 10 - 4 WHERE id = '" +
        tea + "'");
    restart();
    ok("unlock", {{"password", kPassword}});
    // Tea: 10 at 5.5 plus 10 at 8.5 average 7; four sold cost 28.
    const Json r = ok("get_sales_report", period("2026-03-04", "2026-03-04"));
    EXPECT_DOUBLE_EQ(r["cogs"].get<double>(), 28);
    EXPECT_DOUBLE_EQ(r["purchases"].get<double>(), 85);
}

TEST_F(ReportsTest, ReturnsAndCorrectionsKeepTheAverage) {
    const std::string p = product("p", 0, 3)["id"];
    stock_in(p, 4, 5);    // average 5
    stock_in(p, -2, 9);   // a negative purchase takes goods back out: the average stays 5
    stock_out(p, 1, 8);   // cost 5
    stock_out(p, -1, 8);  // a return of one: cost -5, revenue -8
    stock_in(p, 0, 100);  // no quantity: the average stays
    stock_out(p, 2, 10);  // cost 10
    const Json r = ok("get_sales_report", period("2000-01-01", "2099-12-31", "month"));
    EXPECT_DOUBLE_EQ(r["revenue"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(r["cogs"].get<double>(), 10);
    EXPECT_EQ(r["sales_count"], 3);
}

}  // namespace
}  // namespace kestrova::test
