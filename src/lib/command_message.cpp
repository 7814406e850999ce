#include "lib/command_message.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "crypto/secret.hpp"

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

// Overwrites every string held in `value`.
void wipe_strings(json& value) {
    if (value.is_string()) {
        wipe(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (json& child : value) wipe_strings(child);
    }
}

}  // namespace

std::string answer_message(std::string_view message, const CommandHandler& commands) {
    json call;
    std::string args_json;
    struct Wipe {
        json& call;
        std::string& args_json;
        ~Wipe() {
            wipe_strings(call);
            wipe(args_json);
        }
    } wipe_on_return{call, args_json};
    try {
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
        args_json = args == call.end() ? "{}" : args->dump();
        return answer_envelope(commands(cmd->get_ref<const std::string&>(), args_json));
    } catch (const std::exception& e) {
        return error_envelope(e.what());
    } catch (...) {
        return error_envelope("command failed");
    }
}

}  // namespace kestrova
