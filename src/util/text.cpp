#include "util/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "errors/errors.hpp"

namespace kestrova {

namespace {

// The shortest round-trip decimal digits of |value| and the position of the decimal
// point relative to the first digit: value = 0.DIGITS × 10^point.
struct Decimal {
    bool negative;
    std::string digits;
    int point;
};

// REQUIRES: value is finite.
Decimal decompose(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string text(buf, end);  // e.g. "1.234e+33"
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    Decimal d{std::signbit(value), {}, exponent + 1};
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits.push_back(text[i]);
    return d;
}

// "nan", "inf" or "-inf" for the values no decimal form has.
std::string non_finite_text(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_plain_number(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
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

std::string format_short_number(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16)) return format_plain_number(value);
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

std::string format_json_number(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    const Decimal d = decompose(value);
    const int n = static_cast<int>(d.digits.size());
    const int kk = d.point;
    std::string out = d.negative ? "-" : "";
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

namespace {

// The length of the sequence a lead byte begins, 0 for a byte no sequence begins with.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xe) return 3;
    if ((lead >> 3) == 0x1e) return 4;
    return 0;
}

// Whether `cp`, decoded from a sequence of `len` bytes, is a scalar value in its
// shortest form: overlong forms, surrogates and values past U+10FFFF are not UTF-8.
bool shortest_scalar(std::uint32_t cp, std::size_t len) {
    constexpr std::array<std::uint32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    return cp >= least[len] && (cp < 0xd800 || cp > 0xdfff) && cp <= 0x10ffff;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid UTF-8.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    const std::size_t len = sequence_length(c);
    if (len == 0 || i + len > s.size()) return 0;
    constexpr std::array<unsigned char, 5> lead_bits{0, 0x7f, 0x1f, 0x0f, 0x07};
    std::uint32_t cp = c & lead_bits[len];
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    return shortest_scalar(cp, len) ? len : 0;
}

}  // namespace

std::optional<std::size_t> find_invalid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Runs of ASCII eight bytes at a time: most stored text is mostly ASCII.
        std::uint64_t word;
        if (i + sizeof word <= text.size()) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const std::size_t len = utf8_sequence(text, i);
        if (len == 0) return i;
        i += len;
    }
    return std::nullopt;
}

void append_json_string(std::string& out, std::string_view text) {
    if (const auto at = find_invalid_utf8(text))
        throw AppError::serialize("invalid UTF-8 byte at index " + std::to_string(*at));
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of characters copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xf]);
        }
    }
    out.append(text, plain, text.size() - plain);
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) throw AppError::serialize("数值超出范围: 不是有限数");
    out += format_json_number(value);
}

}  // namespace kestrova
