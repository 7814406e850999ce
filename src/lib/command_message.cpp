#include "lib/command_message.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "lib/message_json.hpp"

namespace kestrova {
namespace {

using nlohmann::json;

std::string error_envelope(std::string_view text) {
    // Replacing invalid UTF-8 keeps the envelope valid JSON whatever the text holds.
    return R"({"error":)" + json(text).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

std::string answer_envelope(const CommandAnswer& answer) {
    if (!answer.ok) return error_envelope(answer.body);
    // The body is already JSON text from the command table; wrap it as it stands.
    return R"({"ok":)" + answer.body + "}";
}

}  // namespace

std::string answer_message(std::string_view message, const CommandHandler& commands) {
    json call;
    json no_args = json::object();
    const WipeStringsOnExit wipe_on_return(call);
    try {
        // The parser itself does not recurse, but the walks over its result would.
        if (nested_deeper_than(message, kMaxMessageDepth))
            return error_envelope("command message is nested deeper than " + std::to_string(kMaxMessageDepth) +
                                  " levels");
        call = json::parse(message, nullptr, /*allow_exceptions=*/false);
        if (call.is_discarded()) return error_envelope("command message is not valid JSON");
        if (!call.is_object()) return error_envelope("command message is not a JSON object");

        const auto cmd = call.find("cmd");
        if (cmd == call.end() || !cmd->is_string()) {
            return error_envelope(R"(command message has no string "cmd")");
        }
        const auto args = call.find("args");
        if (args != call.end() && !args->is_object()) {
            return error_envelope(R"(command message's "args" is not an object)");
        }
        return answer_envelope(commands(cmd->get_ref<const std::string&>(), args == call.end() ? no_args : *args));
    } catch (const std::exception& e) {
        return error_envelope(e.what());
    } catch (...) {
        return error_envelope("command failed");
    }
}

}  // namespace kestrova
