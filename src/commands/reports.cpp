/*
 * Builds the sales report, top-product and slow-mover answers from requests given as calendar
 * days. Each day boundary becomes the UTC text of its local midnight, so the database compares
 * stored UTC times against ranges of local days. get_sales_report walks the period in day, week or
 * month steps and collects one half-open UTC range per step. It then asks the database for the
 * totals of all ranges in one call and sums them into the series and the overall figures. The
 * other two commands pass the whole period as a single range.
 */
#include "commands/reports.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "commands/commands.hpp"
#include "errors/errors.hpp"

namespace kestrova {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// The limit passed to get_top_products.
constexpr std::int64_t kTopCount = 10;

// The UTC time of the local midnight that begins `day`, as stored times are written.
std::string utc_text_of_local_midnight(sys_days day) {
    const year_month_day ymd{day};
    std::tm local{};
    local.tm_year = static_cast<int>(ymd.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    local.tm_isdst = -1;  // the zone's rule for that day decides
    // mktime normalizes the fields into an instant. Because tm_isdst is -1, it picks standard or
    // summer time by itself before the instant is printed in UTC.
    const std::time_t instant = std::mktime(&local);
    std::tm utc{};
    char text[32];
    if (!gmtime_r(&instant, &utc) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc) == 0)
        throw AppError::serialize("数值超出范围: 无法换算日期");
    return text;
}

sys_days day_of(const std::string& text) {
    return *parse_calendar_day(text);  // the decoder has checked the text
}

// The whole period as one UTC range.
UtcRange period_range(const ReportRequest& q) {
    // The end is the midnight after `to`, so the half-open range covers the whole last day. A
    // period whose `from` equals its `to` spans exactly one day.
    return {utc_text_of_local_midnight(day_of(q.from)),
            utc_text_of_local_midnight(day_of(q.to) + std::chrono::days{1})};
}

sys_days next_group_start(sys_days day, ReportGroup group) {
    switch (group) {
        case ReportGroup::Week:
            // iso_encoding runs from 1 for Monday to 7 for Sunday. A Wednesday (3) moves 5 days to
            // the next Monday, and a Monday moves a full 7.
            return day + std::chrono::days{8 - std::chrono::weekday(day).iso_encoding()};
        case ReportGroup::Month: {
            const year_month_day ymd{day};
            // The first day of the next month. The arithmetic is done on year_month, so month
            // lengths and the day number never affect it.
            return sys_days{(ymd.year() / ymd.month() + std::chrono::months{1}) / 1};
        }
        case ReportGroup::Day:
            break;
    }
    return day + std::chrono::days{1};
}

std::string period_label(sys_days day, ReportGroup group) {
    const year_month_day ymd{day};
    std::array<char, 16> text{};
    const int y = static_cast<int>(ymd.year());
    const unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
    // Years 0..9999 of a valid date always fit.
    const int n = group == ReportGroup::Month ? std::snprintf(text.data(), text.size(), "%04d-%02u", y, m)
                                              : std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", y, m, d);
    // snprintf answers the length it wanted, or a negative number on error. The clamp keeps the
    // string length inside the buffer either way.
    return {text.data(), static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(text.size()) - 1))};
}

}  // namespace

SalesReport get_sales_report(AppState& state, const ReportRequest& q) {
    get_data_key(state);
    const sys_days end = day_of(q.to) + std::chrono::days{1};
    std::vector<UtcRange> ranges;
    SalesReport report;
    // begin_text carries each step's end over as the next step's start. Each midnight is converted
    // once, and consecutive ranges meet exactly.
    std::string begin_text = utc_text_of_local_midnight(day_of(q.from));
    for (sys_days day = day_of(q.from); day < end;) {
        // Checked before each push, so at most kMaxReportPoints ranges are ever built.
        if (ranges.size() == kMaxReportPoints)
            throw DecodeError("the period has more than " + std::to_string(kMaxReportPoints) + " points");
        // Cuts the last group to the period: a month group that runs past `to` stops at the
        // midnight after `to`.
        const sys_days next = std::min(next_group_start(day, q.group), end);
        std::string end_text = utc_text_of_local_midnight(next);
        ranges.push_back({std::move(begin_text), end_text});
        report.series.push_back(ReportPoint{period_label(day, q.group), 0, 0, 0});
        begin_text = std::move(end_text);
        day = next;
    }

    const std::vector<PeriodTotals> totals = state.db.get_period_totals(ranges);
    // Point i takes the totals of range i. The loop runs over totals.size(), so any series point
    // past it keeps its zeros.
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const PeriodTotals& t = totals[i];
        ReportPoint& point = report.series[i];
        point.revenue = t.revenue;
        point.gross_profit = t.revenue - t.cogs;
        point.purchases = t.purchases;
        report.revenue += t.revenue;
        report.cogs += t.cogs;
        report.purchases += t.purchases;
        report.sales_count += t.sales_count;
        report.units_sold += t.units_sold;
    }
    report.gross_profit = report.revenue - report.cogs;
    // A revenue of zero gives a margin of 0 instead of a division by zero.
    report.margin = report.revenue != 0 ? report.gross_profit / report.revenue : 0;
    return report;
}

TopProducts get_top_products(AppState& state, const ReportRequest& q) {
    get_data_key(state);
    return state.db.get_top_products(period_range(q), kTopCount);
}

std::vector<SlowMover> get_slow_movers(AppState& state, const ReportRequest& q) {
    get_data_key(state);
    return state.db.get_slow_movers(period_range(q));
}

}  // namespace kestrova
