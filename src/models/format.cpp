/*
 * Turns doubles into decimal text and gives the current UTC time as text. decompose takes the
 * shortest round-trip digits from std::to_chars in scientific form and splits them into a digit
 * string and the position of the decimal point. The two formatters then place that point:
 * format_plain_number never uses an exponent, while format_json_number falls back to exponent form
 * outside a fixed window.
 */
#include "models/format.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace kestrova {

namespace {

// The shortest round-trip decimal digits of |value| and the position of the decimal
// point relative to the first digit: value = 0.DIGITS × 10^point.
struct Decimal {
    bool negative;
    std::string digits;
    int point;
};

Decimal decompose(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string text(buf, end);  // e.g. "1.234e+33"
    const std::size_t e = text.find('e');
    // Example: 1234.5 becomes "1.2345e+03", giving digits 12345 and point 3 + 1 = 4, i.e. 0.12345
    // × 10^4.
    Decimal d{std::signbit(value), {}, std::stoi(text.substr(e + 1)) + 1};
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits.push_back(text[i]);
    return d;
}

}  // namespace

std::string format_plain_number(double value) {
    const Decimal d = decompose(value);
    const int n = static_cast<int>(d.digits.size());
    std::string out = d.negative ? "-" : "";
    if (d.point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
    } else if (d.point >= n) {
        out += d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
               d.digits.substr(static_cast<std::size_t>(d.point));
    }
    return out;
}

std::string format_json_number(double value) {
    const Decimal d = decompose(value);
    const int n = static_cast<int>(d.digits.size());
    const int kk = d.point;
    std::string out = d.negative ? "-" : "";
    // When the point lies at or past the last digit and within 16, zeros are padded and ".0"
    // added: digits 5 with point 3 gives "500.0".
    if (kk >= n && kk <= 16) {
        out += d.digits + std::string(static_cast<std::size_t>(kk - n), '0') + ".0";
    } else if (kk > 0 && kk <= 16) {
        out += d.digits.substr(0, static_cast<std::size_t>(kk)) + "." + d.digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + d.digits;
    } else {
        out += d.digits.substr(0, 1);
        if (n > 1) out += "." + d.digits.substr(1);
        out += "e" + std::to_string(kk - 1);
    }
    return out;
}

std::string utc_now_text() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace kestrova
