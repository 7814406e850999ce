// The process: the static configuration, the set-up step and `run`.
#pragma once

#include <span>

namespace kestrova {

// Builds the host, registers the set-up step and the command table, and runs the event
// loop until the window is closed. `args` are the command-line arguments after the
// program name; only "--automation" means something (it lets a WebDriver session drive
// the window). Returns the process exit status: 0 after a normal close or after
// handing the start to the instance already running, non-zero after
// a fatal start-up failure, whose message has then been written to standard error and,
// when a display is available, shown in a modal error dialog.
int run(std::span<const char* const> args);

}  // namespace kestrova
