// Text forms of numbers and times shared by the commands and the export.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Shortest decimal form that reads back as the same double, never with an exponent,
// no fractional part when integral: 3 → "3", 2.5 → "2.5", 1e21 → "1000000000000000000000".
std::string format_plain_number(double value);

// Shortest round-trip form for JSON documents; integral values keep ".0" (5 → "5.0",
// 2.5 → "2.5"); exponents only for very large or small magnitudes (1e21 → "1e21").
// REQUIRES: value is finite.
std::string format_json_number(double value);

// The index of the first byte of `text` that does not begin valid UTF-8, if any.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);

// Appends `text` as a JSON string: UTF-8 as itself, escapes only for the quotation
// mark, the backslash and control characters. Throws AppError::Serialize when
// `text` is not valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// Appends format_json_number(value). Throws AppError::Serialize for NaN or infinity.
void append_json_number(std::string& out, double value);

// The current UTC time as "%Y-%m-%d %H:%M:%S".
std::string utc_now_text();

}  // namespace kestrova
