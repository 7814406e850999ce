// Text forms shared by every layer: numbers in their shortest round-trip forms, the
// UTF-8 check, and the pieces of hand-written JSON documents. Depends on nothing but
// errors/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Shortest decimal form that reads back as the same double, never with an exponent,
// no fractional part when integral: 3 → "3", 2.5 → "2.5", 1e21 → "1000000000000000000000".
// "nan", "inf", "-inf" for the non-finite. Never throws but for lack of memory.
std::string format_plain_number(double value);

// The form of a number inside an error text: format_plain_number for 0 and for
// magnitudes from 1e-6 up to 1e16 (every value a book may hold), else the shortest
// round-trip form of std::to_chars (1e308 → "1e+308", never 309 digits). "nan",
// "inf", "-inf" for the non-finite. Never throws but for lack of memory.
std::string format_short_number(double value);

// Shortest round-trip form for JSON documents; integral values keep ".0" (5 → "5.0",
// 2.5 → "2.5"); exponents only for very large or small magnitudes (1e21 → "1e21").
// A non-finite value gives "nan", "inf" or "-inf", which are not JSON: callers that
// write JSON check first (append_json_number does).
std::string format_json_number(double value);

// The index of the first byte of `text` that does not begin valid UTF-8, if any.
// Overlong forms, surrogates (U+D800..U+DFFF) and values past U+10FFFF are invalid.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);

// Appends `text` as a JSON string: UTF-8 as itself, escapes only for the quotation
// mark, the backslash and control characters. Throws AppError::Serialize when
// `text` is not valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// Appends format_json_number(value). Throws AppError::Serialize for NaN or infinity.
void append_json_number(std::string& out, double value);

}  // namespace kestrova
