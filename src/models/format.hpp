// Text forms of numbers and times shared by the commands and the export.
#pragma once

#include <string>

namespace kestrova {

// Shortest decimal form that reads back as the same double, never with an exponent,
// no fractional part when integral: 3 → "3", 2.5 → "2.5", 1e21 → "1000000000000000000000".
std::string format_plain_number(double value);

// Shortest round-trip form for JSON documents; integral values keep ".0" (5 → "5.0",
// 2.5 → "2.5"); exponents only for very large or small magnitudes (1e21 → "1e21").
// REQUIRES: value is finite.
std::string format_json_number(double value);

// The current UTC time as "%Y-%m-%d %H:%M:%S".
std::string utc_now_text();

}  // namespace kestrova
