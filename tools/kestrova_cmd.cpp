// kestrova-cmd: a headless driver of the command table, for tests, benchmarks and
// scripting. Reads one JSON object a line, {"cmd": NAME, "args": {...}}, dispatches
// it exactly as the window does and writes one line per call: {"ok": RESULT} or
// {"error": TEXT}. One process keeps its unlock state across lines.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "commands/app_state.hpp"
#include "crypto/secret.hpp"
#include "errors/errors.hpp"
#include "lib/command_message.hpp"

namespace {

// Standard input read with read(2) into buffers this program wipes: a line may carry
// the master password, and the C library's stdin buffer could not be wiped.
class LineReader {
public:
    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader() { kestrova::wipe(pending_); }

    // The next line without its newline; false at the end of the input. A last line
    // without a newline still counts.
    bool next(std::string& line) {
        kestrova::wipe(line);
        for (;;) {
            if (const auto newline = pending_.find('\n', scanned_); newline != std::string::npos) {
                line.assign(pending_, 0, newline);
                // Shift the rest down in place and clear the bytes it leaves behind.
                const std::size_t rest = pending_.size() - (newline + 1);
                std::memmove(pending_.data(), pending_.data() + newline + 1, rest);
                kestrova::wipe_memory(pending_.data() + rest, pending_.size() - rest);
                pending_.resize(rest);
                scanned_ = 0;
                return true;
            }
            scanned_ = pending_.size();
            if (at_end_) {
                if (pending_.empty()) return false;
                line.assign(pending_);
                kestrova::wipe(pending_);
                scanned_ = 0;
                return true;
            }
            fill();
        }
    }

private:
    void fill() {
        char chunk[4096];
        ssize_t n;
        do {
            n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            at_end_ = true;
        } else {
            if (pending_.capacity() < pending_.size() + static_cast<std::size_t>(n)) {
                // Grow by hand so the old buffer is wiped before it is given back.
                std::string bigger;
                bigger.reserve(2 * (pending_.size() + static_cast<std::size_t>(n)));
                bigger.assign(pending_);
                kestrova::wipe(pending_);
                pending_.swap(bigger);
            }
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        kestrova::wipe_memory(chunk, sizeof chunk);
    }

    std::string pending_;
    std::size_t scanned_ = 0;
    bool at_end_ = false;
};

}  // namespace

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

    const kestrova::CommandHandler commands = [&state](std::string_view name, kestrova::Json& args) {
        return kestrova::dispatch(*state, name, args);
    };
    LineReader input;
    std::string line;
    while (input.next(line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::cout << kestrova::answer_message(line, commands) << '\n' << std::flush;
    }
    kestrova::wipe(line);  // the line may carry the master password
    return 0;
}
