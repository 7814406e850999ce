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
#include "lib/command_message.hpp"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--db") {
        std::cerr << "usage: kestrova-cmd --db PATH  (JSON lines on standard input)\n";
        return 2;
    }

    std::unique_ptr<kestrova::AppState> state;
    try {
        state = std::make_unique<kestrova::AppState>(kestrova::Database::open(argv[2]));
    } catch (const kestrova::AppError& e) {
        std::cerr << "数据库初始化失败: " << e.display() << "\n";
        return 1;
    }

    const kestrova::CommandHandler commands = [&state](std::string_view name, std::string_view args_json) {
        return kestrova::dispatch(*state, name, args_json);
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::cout << kestrova::answer_message(line, commands) << '\n' << std::flush;
        kestrova::wipe(line);  // the line may carry the master password
    }
    return 0;
}
