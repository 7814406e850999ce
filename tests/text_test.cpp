// The number forms and the UTF-8 check of util/text, by tables of cases and by
// exhaustive loops.
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "errors/errors.hpp"

namespace kestrova {
namespace {

double read_back(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Requires strtod to use the whole string, so trailing characters after a number count as a
    // failure.
    EXPECT_EQ(end, text.c_str() + text.size()) << text;
    return value;
}

// Every form that must read back as the same double.
void expect_round_trips(double value) {
    const std::string json = format_json_number(value);
    const double back = read_back(json);
    EXPECT_EQ(back, value) << json;
    // Needed because -0.0 == 0.0, so the equality check alone would accept "0.0" for -0.0.
    EXPECT_EQ(std::signbit(back), std::signbit(value)) << json;
    EXPECT_EQ(read_back(format_plain_number(value)), value) << format_plain_number(value);
    EXPECT_EQ(read_back(format_short_number(value)), value) << format_short_number(value);
}

// Integers get ".0" up to 9999999999999998.0 and switch to exponent form at 1e16; small values
// stay plain down to 0.00001 and use an exponent from 1e-6. Digits are the shortest that read back
// exactly, so 123456789012345678.0 prints as 17 digits with exponent 17.
TEST(JsonNumber, FormsOfBoundaries) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5, "5.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1e17, "1e17"},
        {123456789012345678.0, "1.2345678901234568e17"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1e21, "1e21"},
        {9007199254740993.0, "9007199254740992.0"},  // 2^53 + 1 is not a double
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-std::numeric_limits<double>::denorm_min(), "-5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_json_number(c.value), c.json) << c.value;
        expect_round_trips(c.value);
    }
}

TEST(JsonNumber, NonFiniteHaveNoJsonForm) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(format_json_number(std::nan("")), "nan");
    EXPECT_EQ(format_json_number(inf), "inf");
    EXPECT_EQ(format_json_number(-inf), "-inf");
    for (const double value : {std::nan(""), inf, -inf}) {
        std::string out = "x";
        // NaN and infinity do have a text form above, but appending one as JSON throws AppError
        // and leaves the output as it was.
        EXPECT_THROW(append_json_number(out, value), AppError);
        EXPECT_EQ(out, "x");
    }
}

TEST(JsonNumber, RoundTripsOverEveryPowerOfTenAndTwo) {
    for (int e = -323; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        // pow(10, -323) is subnormal, and 3 * 1e308 overflows to infinity, which the isfinite
        // check skips. The nextafter neighbours test the edges where the shortest digit string
        // changes.
        for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p, 3 * p, p / 7})
            if (std::isfinite(v)) expect_round_trips(v);
    }
    // Runs from denorm_min (2^-1074) to the largest power of two (2^1023), whose upward neighbour
    // is still finite.
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        expect_round_trips(p);
        expect_round_trips(std::nextafter(p, HUGE_VAL));
    }
}

TEST(JsonNumber, RoundTripsOverRandomBitPatterns) {
    // A fixed seed makes any failing bit pattern reproducible.
    std::mt19937_64 random(20261215);
    int tried = 0;
    while (tried < 200000) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // About one pattern in 2048 has an all-ones exponent and is NaN or infinite; it is skipped
        // without counting, so 200000 finite values are tested.
        if (!std::isfinite(value)) continue;
        expect_round_trips(value);
        ++tried;
    }
}

TEST(JsonNumber, RoundTripsOverBookValues) {
    // Cents and thousandths up to a million: the values a shop's books hold.
    for (std::int64_t n = 0; n <= 1000000; n += 7) {
        // Stepping by 7 varies the last digits: n = 7 gives 0.07 and 0.007.
        expect_round_trips(static_cast<double>(n) / 100);
        expect_round_trips(static_cast<double>(n) / 1000);
    }
}

TEST(Utf8, TableOfValidAndInvalidSequences) {
    const struct {
        const char* name;
        std::string text;
        // Byte offset of the first invalid byte, or nullopt for valid text. A truncated sequence
        // is reported at its lead byte, for example 8 in the last case rather than the end of the
        // string. The two three-byte characters put "after multibyte" at 6.
        std::optional<std::size_t> invalid_at;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"ascii", "hello, world 123", std::nullopt},
        {"two bytes", "\xc2\xa9", std::nullopt},
        {"three bytes", "商品", std::nullopt},
        {"four bytes", "\xf0\x9f\x98\x80", std::nullopt},
        {"U+0000", std::string(1, '\0'), std::nullopt},
        {"U+007F", "\x7f", std::nullopt},
        {"U+0080", "\xc2\x80", std::nullopt},
        {"U+07FF", "\xdf\xbf", std::nullopt},
        {"U+0800", "\xe0\xa0\x80", std::nullopt},
        {"U+D7FF", "\xed\x9f\xbf", std::nullopt},
        {"U+E000", "\xee\x80\x80", std::nullopt},
        {"U+FFFF", "\xef\xbf\xbf", std::nullopt},
        {"U+10000", "\xf0\x90\x80\x80", std::nullopt},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", std::nullopt},
        {"overlong NUL", "\xc0\x80", 0},
        {"overlong slash", "\xc1\xaf", 0},
        {"overlong three bytes", "\xe0\x80\xaf", 0},
        {"overlong U+07FF", "\xe0\x9f\xbf", 0},
        {"overlong four bytes", "\xf0\x80\x80\xaf", 0},
        {"overlong U+FFFF", "\xf0\x8f\xbf\xbf", 0},
        {"surrogate U+D800", "\xed\xa0\x80", 0},
        {"surrogate U+DBFF", "\xed\xaf\xbf", 0},
        {"surrogate U+DC00", "\xed\xb0\x80", 0},
        {"surrogate U+DFFF", "\xed\xbf\xbf", 0},
        {"U+110000", "\xf4\x90\x80\x80", 0},
        {"F5 lead", "\xf5\x80\x80\x80", 0},
        {"FF byte", "\xff", 0},
        {"lone continuation", "\x80", 0},
        {"truncated two bytes", "\xc2", 0},
        {"truncated four bytes", "\xf0\x9f\x98", 0},
        {"bad continuation", "\xe5\x95\x41", 0},
        {"after ascii", "abc\xff", 3},
        {"after a long ascii run", "0123456789abcdef\x80", 16},
        {"after multibyte", "商品\xed\xa0\x80", 6},
        {"valid then truncated at the end", "abcdefgh\xe5\x95", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(find_invalid_utf8(c.text), c.invalid_at) << c.name;
}

// Every code point encoded by hand is accepted exactly when it is a scalar value.
TEST(Utf8, EveryCodePointAndEveryOverlongForm) {
    // Builds a len-byte form without checking cp, so surrogates, values above U+10FFFF and
    // overlong forms come out on purpose. For example, cp 0x41 with len 2 gives lead 0xc0 | 1 =
    // 0xc1, then 0x80 | 0x01 = 0x81.
    auto encode = [](std::uint32_t cp, int len) {
        std::string s;
        if (len == 1) {
            s.push_back(static_cast<char>(cp));
        } else {
            const unsigned char lead[] = {0, 0, 0xc0, 0xe0, 0xf0};
            s.push_back(static_cast<char>(lead[len] | (cp >> (6 * (len - 1)))));
            for (int k = len - 2; k >= 0; --k) s.push_back(static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3f)));
        }
        return s;
    };
    auto natural_length = [](std::uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; };
    // The bound 0x140000 keeps cp >> 18 at most 4, so four-byte forms above U+10FFFF still start
    // with 0xf4. They must be rejected by value, not by their lead byte.
    for (std::uint32_t cp = 0; cp < 0x140000; ++cp) {
        const int natural = natural_length(cp);
        const bool scalar = cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        const std::string text = encode(cp, natural);
        // ASSERT stops at the first wrong code point instead of reporting up to a million more.
        ASSERT_EQ(find_invalid_utf8(text).has_value(), !scalar) << std::hex << cp;
        // The same value in a longer form is overlong, never accepted.
        for (int len = natural + 1; len <= 4; ++len)
            ASSERT_EQ(find_invalid_utf8(encode(cp, len)), 0u) << std::hex << cp;
    }
}

TEST(JsonString, EscapesOnlyWhatJsonRequires) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"", R"("")"},
        {"plain 商品", R"("plain 商品")"},
        {"\"\\", R"("\"\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"/\x7f", "\"/\x7f\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
    std::string out = "kept";
    // Invalid UTF-8 throws AppError and leaves the output untouched.
    EXPECT_THROW(append_json_string(out, "\xc0\x80"), AppError);
    EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace kestrova
