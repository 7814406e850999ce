#include "util/clock.hpp"

#include <array>
#include <ctime>

namespace kestrova {

Clock system_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

std::string utc_time_text(TimePoint t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::array<char, 32> text{};
    // At most 19 characters up to the year 9999; 0 (nothing written) leaves "".
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &tm);
    return {text.data(), n};
}

}  // namespace kestrova
