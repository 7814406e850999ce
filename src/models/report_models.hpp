// The records of the sales reports: the period asked for, the figures answered and
// the rows of the report's tables. Money is in the shop's currency, quantities in
// each product's own unit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/models.hpp"

namespace kestrova {

enum class ReportGroup { Day, Week, Month };

// A period of local calendar days, both ends included ("YYYY-MM-DD").
struct ReportRequest {
    std::string from, to;
    ReportGroup group = ReportGroup::Day;
};

// A span of stored UTC times, "YYYY-MM-DD HH:MM:SS": begin included, end excluded.
struct UtcRange {
    std::string begin, end;
};

// The sums of the movements of one UtcRange.
struct PeriodTotals {
    double revenue = 0, cogs = 0, units_sold = 0, purchases = 0;
    std::int64_t sales_count = 0;
};

struct ReportPoint {
    std::string period;  // the first day ("YYYY-MM-DD") or the month ("YYYY-MM")
    double revenue = 0, gross_profit = 0, purchases = 0;
};

struct SalesReport {
    double revenue = 0, purchases = 0, cogs = 0, gross_profit = 0;
    double margin = 0;  // gross_profit / revenue; 0 without revenue
    std::int64_t sales_count = 0;
    double units_sold = 0;
    std::vector<ReportPoint> series;
};

// One product's sales in a period.
struct ProductSales {
    std::string product_id, name, category, unit;
    double units_sold = 0, revenue = 0, cogs = 0, gross_profit = 0, margin = 0;
};

struct TopProducts {
    std::vector<ProductSales> by_revenue, by_gross_profit;
};

// A product with stock and no sale in the period.
struct SlowMover {
    std::string product_id, name, category, unit;
    double stock = 0;
    double stock_value = 0;    // stock × the product's average purchase cost
    std::string last_sale_at;  // the latest sale before the period (UTC), "" for none
};

// The day of a "YYYY-MM-DD" text, years 1000 to 9999; nullopt for anything else.
std::optional<std::chrono::sys_days> parse_calendar_day(std::string_view text);

// Throws DecodeError for a missing or mistyped key, a date that parse_calendar_day
// refuses, `to` before `from`, or a group other than "day", "week" or "month".
ReportRequest decode_report_request(const Json& v);
// The same without the `group` key (left at Day), for the report's tables.
ReportRequest decode_report_range(const Json& v);

void write_json(std::string& out, const SalesReport& r);
void write_json(std::string& out, const TopProducts& t);
void write_json(std::string& out, const SlowMover& s);

}  // namespace kestrova
