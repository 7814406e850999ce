// The SQL of the sales reports. Ranges are stored UTC times; every function
// REQUIRES the caller to hold the connection lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "models/report_models.hpp"

namespace kestrova::report_queries {

// The sums of the sales and purchases of each range, in the order given.
std::vector<PeriodTotals> period_totals(sqlite3* db, const std::vector<UtcRange>& ranges);

// The `limit` products with the highest revenue and the highest gross profit in
// `range`; ties go to the lower product id.
TopProducts top_products(sqlite3* db, const UtcRange& range, std::int64_t limit);

// The products with stock above 0 now and no sale in `range`, the highest stock
// value first.
std::vector<SlowMover> slow_movers(sqlite3* db, const UtcRange& range);

}  // namespace kestrova::report_queries
