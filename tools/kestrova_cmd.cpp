// kestrova-cmd: a headless driver of the command table, for tests, benchmarks and
// scripting. Reads one JSON object a line, {"cmd": NAME, "args": {...}}, dispatches
// it exactly as the window does and writes one line per call: {"ok": RESULT} or
// {"error": TEXT}. One process keeps its unlock state across lines.
#include <iostream>
#include <memory>
#include <string>

#include "commands/app_state.hpp"
#include "crypto/secret.hpp"
#include "errors/errors.hpp"
#include "lib/command_table.hpp"

namespace {

void print_error(const std::string& text) {
    std::cout << "{\"error\":" << kestrova::Json(text).dump(-1, ' ', false, kestrova::Json::error_handler_t::replace)
              << "}\n";
}

int usage() {
    std::cerr << "usage: kestrova-cmd --db PATH  (JSON lines on standard input)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--db") return usage();

    std::unique_ptr<kestrova::AppState> state;
    try {
        state = std::make_unique<kestrova::AppState>(kestrova::Database::open(argv[2]));
    } catch (const kestrova::AppError& e) {
        std::cerr << "数据库初始化失败: " << e.display() << "\n";
        return 1;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        kestrova::Json call;
        try {
            call = kestrova::Json::parse(line);
        } catch (const kestrova::Json::parse_error& e) {
            print_error(std::string("invalid request line: ") + e.what());
            continue;
        }
        kestrova::wipe(line);
        if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
            print_error("invalid request line: expected {\"cmd\": NAME, \"args\": {...}}");
            continue;
        }
        const std::string args = call.contains("args") ? call["args"].dump() : "{}";
        const kestrova::CommandAnswer answer = kestrova::dispatch(*state, call["cmd"].get<std::string>(), args);
        if (answer.ok) {
            std::cout << "{\"ok\":" << answer.body << "}\n";
        } else {
            print_error(answer.body);
        }
        std::cout.flush();
    }
    return 0;
}
