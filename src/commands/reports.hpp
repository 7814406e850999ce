// The sales report commands. Days are the local calendar days of the process's
// time zone (TZ); a day runs from one local midnight to the next, and the stored
// UTC times are compared with the UTC instants of those midnights. Each command
// needs the unlocked state.
#pragma once

#include <vector>

#include "commands/app_state.hpp"
#include "models/report_models.hpp"

namespace kestrova {

// The figures of the period and one series point per day, per week (Monday to
// Sunday) or per month, each cut to the period. Throws DecodeError for more than
// kMaxReportPoints points.
SalesReport get_sales_report(AppState& state, const ReportRequest& q);
inline constexpr std::size_t kMaxReportPoints = 10000;

// The ten best products of the period by revenue and by gross profit.
TopProducts get_top_products(AppState& state, const ReportRequest& q);

// The products with stock above 0 now that sold nothing in the period.
std::vector<SlowMover> get_slow_movers(AppState& state, const ReportRequest& q);

}  // namespace kestrova
