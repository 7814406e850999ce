// The command table: the backend's one interface to the page. A call names a
// command and carries one JSON object of named arguments; it is answered exactly
// once, either resolved with the command's JSON result or rejected with a text.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace kestrova {

using Json = nlohmann::json;

struct AppState;

struct CommandAnswer {
    // true: `body` is the command's result as JSON text.
    // false: the call was rejected; `body` is the plain text to show (an AppError's
    // display text, or the channel's own text for an unknown command or a
    // malformed argument).
    bool ok = false;
    std::string body;
};

// Looks `name` up, decodes its argument from `args` (a JSON object; unknown keys are
// ignored) and runs the handler. The argument is moved out of `args` and its strings
// are wiped before this returns. Never throws.
CommandAnswer dispatch(AppState& state, std::string_view name, Json& args);

// The same for the JSON text of the argument object, which is parsed only for commands
// that take an argument and refused when nested deeper than kMaxMessageDepth.
CommandAnswer dispatch(AppState& state, std::string_view name, std::string_view args_json);

// Number of commands in the table.
std::size_t command_count();

}  // namespace kestrova
