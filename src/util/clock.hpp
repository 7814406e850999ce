// Where the program reads the time. The application reads the system clock; tests hand
// AppState a clock they set, so that stored and answered times can be compared exactly.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kestrova {

using TimePoint = std::chrono::system_clock::time_point;
// The current time. Called on the thread that handles commands; must not throw.
using Clock = std::function<TimePoint()>;

// The operating system's clock.
Clock system_clock();

// `t` in UTC as "%Y-%m-%d %H:%M:%S", the stored form of every time (SQLite's datetime()).
std::string utc_time_text(TimePoint t);

}  // namespace kestrova
