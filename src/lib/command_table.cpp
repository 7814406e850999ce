/*
 * Maps each command name to a handler in one constant table and runs calls against the shared
 * AppState. dispatch finds the row by name, and run pulls out the argument the row asks for:
 * nothing, the value of one key, or the whole object. run then calls the handler and turns every
 * exception into a rejected CommandAnswer, so neither overload lets one escape. Handlers return
 * JSON text, built with write_json or json_array, or the literal null. The extracted argument's
 * strings are wiped when run returns, on every path, and the text overload parses its argument
 * object only for commands that take one.
 */
#include "lib/command_table.hpp"

#include <array>

#include "commands/backup.hpp"
#include "commands/commands.hpp"
#include "commands/queries.hpp"
#include "commands/reports.hpp"
#include "commands/reversals.hpp"
#include "errors/errors.hpp"
#include "lib/message_json.hpp"
#include "models/format.hpp"

namespace kestrova {

namespace {

// A command's handler: decodes its argument (null for commands without one), runs
// the command and returns the result as JSON text.
using Handler = std::string (*)(AppState&, Json& arg);

// One row of the table. find_command matches `name` exactly against the call's name and takes the
// first row that matches.
struct Command {
    const char* name;
    const char* arg_key;  // nullptr: the command takes no argument; kArgsObject: all of them
    Handler run;
};

// The arg_key of a command with several named arguments: its handler gets the whole
// arguments object.
constexpr const char* kArgsObject = "*";

// The JSON text of one record (or of a value written by write_json).
template <class... Args>
std::string text_of(const Args&... args) {
    // write_json appends to `out`, so starting from an empty string yields just this value's text.
    // The argument types choose the overload: (Supplier, party) picks the party writer, and (In,
    // movement) picks the movement writer.
    std::string out;
    write_json(out, args...);
    return out;
}

// Quotes and escapes plain text as one JSON string value. export_data's text reaches the page this
// way, as a string and not as embedded JSON.
std::string json_text(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// Handlers answer with JSON text, so a C++ bool becomes the literal true or false.
std::string boolean(bool value) {
    return value ? "true" : "false";
}

// The body of every command whose function returns nothing. Each such handler runs the call on the
// left of a comma operator and yields this text on the right.
constexpr const char* kNull = "null";

// Moves a password out of the decoded arguments so that only wiped copies remain.
SecretString take_password(Json& arg) {
    // decode_string is called here only for its rejection: on a non-string it throws a DecodeError
    // naming the type it found, and run reports that as invalid args.
    if (!arg.is_string()) decode_string(arg);  // throws the decoder's text; no copy otherwise
    auto& text = arg.get_ref<std::string&>();
    // The string's buffer moves into the SecretString. wipe then clears whatever the moved-from
    // string may still hold, since a short string's inline bytes can stay behind after a move.
    SecretString password(std::move(text));
    wipe(text);
    return password;
}

// json_array builds the array text, calling the lambda once for each party row to write it.
std::string party_list(AppState& s, PartyKind kind) {
    return json_array(get_parties(s, kind), [kind](std::string& out, const Party& p) { write_json(out, kind, p); });
}

// The kind is passed through because the movement writer uses it to choose the party keys:
// supplier_id and supplier_name for In, customer_id and customer_name for Out.
std::string movement_list(AppState& s, MovementKind kind) {
    return json_array(get_movements(s, kind),
                      [kind](std::string& out, const Movement& m) { write_json(out, kind, m); });
}

// The task spec of a one-shot command: its arguments with the task's type.
Json& task_of(const char* type, Json& args) {
    // Overwrites any "type" the arguments already carried, so the task type always follows the
    // command name. The rest of the object reaches run_task as the page sent it.
    args["type"] = type;
    return args;
}

using enum PartyKind;
using enum MovementKind;

// find_command scans this array from the front. For a row whose arg_key is "product", a call with
// args {"product": {...}} hands the handler only the inner object.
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
                // Uses write_json and not write_listed_json, so these rows carry no "retired"
                // member.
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
    // Backup, restore and CSV (commands/backup.hpp)
    Command{"backup_database", "path",
            [](AppState& s, Json& a) {
                // Builds the task spec inline: an object with type "backup" and the decoded path,
                // handed to run_task like the CSV task specs.
                return run_task(s, {{"type", "backup"}, {"path", decode_string(a)}});
            }},
    Command{"list_backups", nullptr, [](AppState& s, Json&) { return list_backups(s); }},
    Command{"restore_database", "path",
            [](AppState& s, Json& a) { return restore_database(s, decode_string(a)), std::string(kNull); }},
    Command{"delete_backups", nullptr, [](AppState& s, Json&) { return delete_backups(s), std::string(kNull); }},
    Command{"export_csv", kArgsObject, [](AppState& s, Json& a) { return run_task(s, task_of("export_csv", a)); }},
    Command{"preview_csv_import", kArgsObject,
            [](AppState& s, Json& a) { return run_task(s, task_of("preview_csv_import", a)); }},
    Command{"import_csv", kArgsObject, [](AppState& s, Json& a) { return run_task(s, task_of("import_csv", a)); }},
    Command{"start_task", "task", [](AppState& s, Json& a) { return start_task(s, a); }},
    Command{"step_task", nullptr, [](AppState& s, Json&) { return step_task(s); }},
    Command{"cancel_task", nullptr, [](AppState& s, Json&) { return cancel_task(s), std::string(kNull); }},
    // Reports (commands/reports.hpp)
    Command{"get_sales_report", "report",
            [](AppState& s, Json& a) { return text_of(get_sales_report(s, decode_report_request(a))); }},
    Command{"get_top_products", "report",
            [](AppState& s, Json& a) { return text_of(get_top_products(s, decode_report_range(a))); }},
    Command{"get_slow_movers", "report",
            [](AppState& s, Json& a) {
                // Unlike get_top_products, whose result is one object, this result is a bare JSON
                // array of SlowMover rows.
                return json_array(get_slow_movers(s, decode_report_range(a)),
                                  [](std::string& out, const SlowMover& m) { write_json(out, m); });
            }},
    // Paged list queries (commands/queries.hpp)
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
    // The master password asked again before the wipe
    Command{"verify_master_password", "password",
            [](AppState& s, Json& a) { return boolean(verify_master_password(s, take_password(a))); }},
    // Corrections and retired products (commands/reversals.hpp)
    Command{"reverse_stock_in", "reversal",
            [](AppState& s, Json& a) { return text_of(reverse_movement(s, In, decode_reversal_request(a))); }},
    Command{"reverse_stock_out", "reversal",
            [](AppState& s, Json& a) { return text_of(reverse_movement(s, Out, decode_reversal_request(a))); }},
    Command{"get_reversals", nullptr,
            [](AppState& s, Json&) {
                // A bare array with one object per reversal, written by the Reversal writer.
                return json_array(get_reversals(s), [](std::string& out, const Reversal& r) { write_json(out, r); });
            }},
    Command{"set_product_retired", "retirement",
            [](AppState& s, Json& a) {
                // Answers null whether the product was being retired or brought back.
                return set_product_retired(s, decode_retirement_request(a)), std::string(kNull);
            }},
    // One product by id, for the page's look-ups
    Command{"get_product", "id", [](AppState& s, Json& a) { return text_of(get_product(s, decode_string(a))); }},
};

// A linear scan on every call, using string_view equality, so case and every byte must match.
// Returns nullptr when no row has the name.
const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// The text stays plain here; answer_envelope later quotes it as the "error" value.
CommandAnswer reject(std::string text) {
    return {false, std::move(text)};
}

}  // namespace

// The size of the constant table, fixed at compile time.
std::size_t command_count() {
    return kCommands.size();
}

namespace {

// For example, a call to "foo" is rejected with "command foo not found".
CommandAnswer not_found(std::string_view name) {
    return reject("command " + std::string(name) + " not found");
}

// The prefix of rejections about a command's argument, e.g. "invalid args `id` for command
// `delete_product`: ". Rows using kArgsObject show the key as `*`. It is empty for commands
// without an argument, so their messages stand alone.
std::string invalid_args(const Command& command) {
    return command.arg_key ? "invalid args `" + std::string(command.arg_key) + "` for command `" + command.name + "`: "
                           : std::string();
}

CommandAnswer run(AppState& state, const Command& command, Json& args) {
    Json arg;  // stays null for commands without an argument
    // Declared after `arg`, so it is destroyed first and wipes arg's strings on every return and
    // exception path before arg itself is freed.
    const WipeStringsOnExit wipe_on_return(arg);
    if (command.arg_key) {
        // Both overloads can reach this check, since the text overload's parse may yield an array
        // or a scalar.
        if (!args.is_object()) return reject(invalid_args(command) + "the arguments are not a JSON object");
        // Compares pointers, not text: only rows that store the kArgsObject constant itself take
        // the whole object.
        if (command.arg_key == kArgsObject) {
            // The whole object moves, leaving the caller's `args` moved-from. task_of then writes
            // "type" into this moved copy.
            arg = std::move(args);
        } else {
            // Other keys of `args` are ignored; only arg_key's value is moved out.
            auto it = args.find(command.arg_key);
            if (it == args.end())
                return reject(invalid_args(command) + "command " + command.name + " missing required key " +
                              command.arg_key);
            arg = std::move(*it);
        }
    }

    try {
        // The catches are tried in order. A DecodeError gets the invalid-args prefix, an AppError
        // is shown by its display text alone, and anything else still becomes a rejection.
        return {true, command.run(state, arg)};
    } catch (const DecodeError& e) {
        return reject(invalid_args(command) + e.what());
    } catch (const AppError& e) {
        return reject(e.display());
    } catch (const Json::exception& e) {
        // A JSON library exception raised inside a handler is wrapped as a serialize AppError, so
        // the page sees that error's display form.
        return reject(AppError::serialize(e.what()).display());
    } catch (const std::exception& e) {
        return reject(e.what());
    } catch (...) {
        return reject("command failed");
    }
}

}  // namespace

// Reached from the window's bridge through answer_message, which has already depth-checked, parsed
// and shape-checked the message.
CommandAnswer dispatch(AppState& state, std::string_view name, Json& args) {
    const Command* command = find_command(name);
    if (!command) return not_found(name);
    return run(state, *command, args);
}

CommandAnswer dispatch(AppState& state, std::string_view name, std::string_view args_json) {
    const Command* command = find_command(name);
    if (!command) return not_found(name);
    // Commands without an argument never parse `args_json`, so they accept any text, even text
    // that is not JSON.
    Json args = Json::object();
    const WipeStringsOnExit wipe_on_return(args);
    if (command->arg_key) {
        // The same depth bound answer_message applies, checked before the parser sees the text.
        if (nested_deeper_than(args_json, kMaxMessageDepth))
            return reject(invalid_args(*command) + "the arguments are nested deeper than " +
                          std::to_string(kMaxMessageDepth) + " levels");
        try {
            // Parses with exceptions enabled. The library's error text follows the invalid-args
            // prefix in the rejection.
            args = Json::parse(args_json);
        } catch (const Json::exception& e) {  // a syntax error, or a number past a double (406)
            return reject(invalid_args(*command) + e.what());
        }
    }
    return run(state, *command, args);
}

}  // namespace kestrova
