// The process entry.
#include <span>

#include "lib/app.hpp"

int main(int argc, char** argv) {
    // Drops argv[0], so run sees only the arguments after it.
    return kestrova::run(std::span<const char* const>(argv + 1, argv + argc));
}
