// The page's side of the command channel, independent of any toolkit. The page posts
// one JSON text per call:
//     {"cmd": NAME, "args": {...}}
// and always receives one JSON text back:
//     {"ok": RESULT}        the command succeeded; RESULT is its JSON result
//     {"error": "TEXT"}     the call was rejected; TEXT is the text to show
#pragma once

#include <string>
#include <string_view>

#include "host/host.hpp"

namespace kestrova::host {

// Decodes `message`, hands the call to `commands` and wraps its answer. A message that
// is not JSON, has no string "cmd", or whose "args" is present but not an object, is
// rejected without calling `commands`. Never throws: every message gets an answer.
std::string answer_message(std::string_view message, const CommandHandler& commands);

}  // namespace kestrova::host
