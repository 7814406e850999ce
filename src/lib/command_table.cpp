#include "lib/command_table.hpp"

#include <array>

#include "commands/commands.hpp"
#include "commands/queries.hpp"
#include "errors/errors.hpp"
#include "models/format.hpp"

namespace kestrova {

namespace {

// A command's handler: decodes its argument (null for commands without one), runs
// the command and returns the result as JSON text.
using Handler = std::string (*)(AppState&, Json& arg);

struct Command {
    const char* name;
    const char* arg_key;  // nullptr: the command takes no argument
    Handler run;
};

// The JSON text of one record (or of a value written by write_json).
template <class... Args>
std::string text_of(const Args&... args) {
    std::string out;
    write_json(out, args...);
    return out;
}

std::string json_text(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

constexpr const char* kNull = "null";

// Moves a password out of the decoded arguments so that only wiped copies remain.
SecretString take_password(Json& arg) {
    decode_string(arg);
    auto& text = arg.get_ref<std::string&>();
    SecretString password(std::move(text));
    wipe(text);
    return password;
}

std::string party_list(AppState& s, PartyKind kind) {
    return json_array(get_parties(s, kind), [kind](std::string& out, const Party& p) { write_json(out, kind, p); });
}

std::string movement_list(AppState& s, MovementKind kind) {
    return json_array(get_movements(s, kind),
                      [kind](std::string& out, const Movement& m) { write_json(out, kind, m); });
}

using enum PartyKind;
using enum MovementKind;

constexpr std::array kCommands = {
    Command{"check_has_master_password", nullptr,
            [](AppState& s, Json&) { return boolean(check_has_master_password(s)); }},
    Command{"setup_master_password", "password",
            [](AppState& s, Json& a) { return setup_master_password(s, take_password(a)), std::string(kNull); }},
    Command{"unlock", "password", [](AppState& s, Json& a) { return unlock(s, take_password(a)), std::string(kNull); }},
    Command{"lock", nullptr, [](AppState& s, Json&) { return lock(s), std::string(kNull); }},
    Command{"is_unlocked", nullptr, [](AppState& s, Json&) { return boolean(is_unlocked(s)); }},
    Command{"create_product", "product",
            [](AppState& s, Json& a) { return text_of(create_product(s, decode_create_product(a))); }},
    Command{"get_products", nullptr,
            [](AppState& s, Json&) {
                return json_array(get_products(s), [](std::string& out, const Product& p) { write_json(out, p); });
            }},
    Command{"update_product", "product",
            [](AppState& s, Json& a) { return update_product(s, decode_update_product(a)), std::string(kNull); }},
    Command{"delete_product", "id",
            [](AppState& s, Json& a) { return delete_product(s, decode_string(a)), std::string(kNull); }},
    Command{"create_supplier", "supplier",
            [](AppState& s, Json& a) { return text_of(Supplier, create_party(s, Supplier, decode_create_party(a))); }},
    Command{"get_suppliers", nullptr, [](AppState& s, Json&) { return party_list(s, Supplier); }},
    Command{"update_supplier", "supplier",
            [](AppState& s, Json& a) { return update_party(s, Supplier, decode_party(a)), std::string(kNull); }},
    Command{"delete_supplier", "id",
            [](AppState& s, Json& a) { return delete_party(s, Supplier, decode_string(a)), std::string(kNull); }},
    Command{"create_customer", "customer",
            [](AppState& s, Json& a) { return text_of(Customer, create_party(s, Customer, decode_create_party(a))); }},
    Command{"get_customers", nullptr, [](AppState& s, Json&) { return party_list(s, Customer); }},
    Command{"update_customer", "customer",
            [](AppState& s, Json& a) { return update_party(s, Customer, decode_party(a)), std::string(kNull); }},
    Command{"delete_customer", "id",
            [](AppState& s, Json& a) { return delete_party(s, Customer, decode_string(a)), std::string(kNull); }},
    Command{"create_stock_in", "record",
            [](AppState& s, Json& a) { return text_of(In, create_movement(s, In, decode_create_movement(In, a))); }},
    Command{"get_stock_in_records", nullptr, [](AppState& s, Json&) { return movement_list(s, In); }},
    Command{"create_stock_out", "record",
            [](AppState& s, Json& a) { return text_of(Out, create_movement(s, Out, decode_create_movement(Out, a))); }},
    Command{"get_stock_out_records", nullptr, [](AppState& s, Json&) { return movement_list(s, Out); }},
    Command{"get_dashboard", nullptr, [](AppState& s, Json&) { return text_of(get_dashboard(s)); }},
    Command{"get_settings", nullptr, [](AppState& s, Json&) { return text_of(get_settings(s)); }},
    Command{"save_settings", "settings",
            [](AppState& s, Json& a) { return save_settings(s, decode_settings(a)), std::string(kNull); }},
    Command{"export_data", nullptr, [](AppState& s, Json&) { return json_text(export_data(s)); }},
    Command{"wipe_all_data", nullptr, [](AppState& s, Json&) { return wipe_all_data(s), std::string(kNull); }},
    Command{"query_products", "query",
            [](AppState& s, Json& a) { return text_of(query_products(s, decode_product_query(a))); }},
    Command{"query_suppliers", "query",
            [](AppState& s, Json& a) { return text_of(Supplier, query_parties(s, Supplier, decode_party_query(a))); }},
    Command{"query_customers", "query",
            [](AppState& s, Json& a) { return text_of(Customer, query_parties(s, Customer, decode_party_query(a))); }},
    Command{"query_stock_in", "query",
            [](AppState& s, Json& a) { return text_of(In, query_movements(s, In, decode_movement_query(a))); }},
    Command{"query_stock_out", "query",
            [](AppState& s, Json& a) { return text_of(Out, query_movements(s, Out, decode_movement_query(a))); }},
};

const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

CommandAnswer reject(std::string text) {
    return {false, std::move(text)};
}

}  // namespace

std::size_t command_count() {
    return kCommands.size();
}

CommandAnswer dispatch(AppState& state, std::string_view name, std::string_view args_json) {
    const Command* command = find_command(name);
    if (!command) return reject("command " + std::string(name) + " not found");

    const std::string invalid_args =
        command->arg_key ? "invalid args `" + std::string(command->arg_key) + "` for command `" + command->name + "`: "
                         : std::string();
    Json args;
    Json arg;  // stays null for commands without an argument
    if (command->arg_key) {
        try {
            args = Json::parse(args_json);
        } catch (const Json::parse_error& e) {
            return reject(invalid_args + e.what());
        }
        if (!args.is_object()) return reject(invalid_args + "the arguments are not a JSON object");
        auto it = args.find(command->arg_key);
        if (it == args.end())
            return reject(invalid_args + "command " + command->name + " missing required key " + command->arg_key);
        arg = std::move(*it);
    }

    try {
        return {true, command->run(state, arg)};
    } catch (const DecodeError& e) {
        return reject(invalid_args + e.what());
    } catch (const AppError& e) {
        return reject(e.display());
    } catch (const Json::exception& e) {
        return reject(AppError::serialize(e.what()).display());
    } catch (const std::exception& e) {
        return reject(e.what());
    }
}

}  // namespace kestrova
