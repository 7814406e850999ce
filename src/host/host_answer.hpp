// The answer of a command the host answers itself (file dialogs, saves into the
// downloads folder, automation probes), in the command table's terms but without
// depending on it: ok and the result as JSON text, or not ok and the text to show.
#pragma once

#include <string>

namespace kestrova::host {

struct HostAnswer {
    bool ok = false;
    std::string body;
};

}  // namespace kestrova::host
