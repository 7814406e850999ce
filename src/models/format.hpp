// Text forms of numbers and times shared by the commands and the export: the number
// and JSON text helpers live in util/text.hpp, times in util/clock.hpp.
#pragma once

#include "util/clock.hpp"
#include "util/text.hpp"
