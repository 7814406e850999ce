// The stored time form and the clock the commands read.
#include "util/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace kestrova {
namespace {

TEST(Clock, UtcTextOfKnownInstants) {
    using std::chrono::seconds;
    // Unix seconds paired with the UTC text each must give, covering the epoch, a leap day, the
    // end of a year and an instant beyond the 32-bit range of seconds.
    const struct {
        std::int64_t unix_seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00"},          {951782400, "2000-02-29 00:00:00"},  {1773480413, "2026-03-14 09:26:53"},
        {1798761599, "2026-12-31 23:59:59"}, {4102444800, "2100-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        const TimePoint t{seconds(c.unix_seconds)};
        EXPECT_EQ(utc_time_text(t), c.text);
        // Parts of a second never round up.
        EXPECT_EQ(utc_time_text(t + std::chrono::milliseconds(999)), c.text);
    }
}

TEST(Clock, UtcTextIgnoresTheLocalZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // CST-8 is a zone eight hours ahead of UTC, where this instant is already 2027-01-01 locally,
    // so a local-time conversion would show the wrong year.
    setenv("TZ", "CST-8", 1);
    tzset();
    const std::string text = utc_time_text(TimePoint{std::chrono::seconds(1798761599)});
    // The old zone is restored before the check, so a failed expectation cannot leave TZ changed
    // for later tests.
    old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(text, "2026-12-31 23:59:59");
}

TEST(Clock, SystemClockFollowsTheSystemTime) {
    const TimePoint before = std::chrono::system_clock::now();
    // system_clock() returns a callable, and what it reads must lie between two direct reads of
    // the system clock.
    const TimePoint read = system_clock()();
    const TimePoint after = std::chrono::system_clock::now();
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}

}  // namespace
}  // namespace kestrova
