#include "host/bridge.hpp"

#include <exception>
#include <nlohmann/json.hpp>

namespace kestrova::host {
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
    try {
        const json call = json::parse(message, nullptr, /*allow_exceptions=*/false);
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
        const std::string args_json = args == call.end() ? "{}" : args->dump();
        return answer_envelope(commands(cmd->get_ref<const std::string&>(), args_json));
    } catch (const std::exception& e) {
        return error_envelope(e.what());
    } catch (...) {
        return error_envelope("command failed");
    }
}

}  // namespace kestrova::host
