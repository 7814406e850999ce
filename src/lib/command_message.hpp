// The message form of the command channel, shared by the window's bridge and
// kestrova-cmd. The page posts
// one JSON text per call:
//     {"cmd": NAME, "args": {...}}
// and always receives one JSON text back:
//     {"ok": RESULT}        the command succeeded; RESULT is its JSON result
//     {"error": "TEXT"}     the call was rejected; TEXT is the text to show
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/command_table.hpp"

namespace kestrova {

// Answers one command call: `name` and its argument object, parsed once from the
// message. The handler may move values out of `args` (a password, for one).
using CommandHandler = std::function<CommandAnswer(std::string_view name, Json& args)>;

// Decodes `message`, hands the call to `commands` and wraps its answer. A message that
// is nested deeper than kMaxMessageDepth (checked before it is parsed), is not JSON,
// has no string "cmd", or whose "args" is present but not an object, is rejected
// without calling `commands`. Never throws: every message gets an answer.
// The copies of the message's strings made here (passwords among them) are wiped
// before it returns.
std::string answer_message(std::string_view message, const CommandHandler& commands);

}  // namespace kestrova
