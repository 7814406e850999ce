#include "lib/app.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "commands/app_state.hpp"
#include "db/database.hpp"
#include "errors/errors.hpp"
#include "host/file_dialogs.hpp"
#include "host/host.hpp"
#include "lib/command_table.hpp"

namespace kestrova {
namespace {

const host::AppConfig app_config{
    .name = "Kestrova",
    .version = "1.0.0",
    .identifier = "app.kestrova.desktop",
    .entry = "index.html",
    .content_security_policy = "default-src 'self'; style-src 'self' 'unsafe-inline'",
    .window =
        {
            .label = "main",
            .title = "Kestrova",
            .width = 960,
            .height = 680,
            .min_width = 800,
            .min_height = 560,
        },
};

constexpr const char* database_file_name = "tarnwick.db";

// A start-up step failed; the process stops with "message: description".
struct StartupFailure {
    std::string message;
    std::string description;
};

// Resolves and creates the data directory, opens the database in it and registers the
// one AppState. Throws StartupFailure.
void set_up(host::Host& host, std::optional<AppState>& state) {
    std::filesystem::path data_dir;
    try {
        data_dir = host.app_data_dir();
    } catch (const host::HostError& e) {
        throw StartupFailure{"无法获取应用数据目录", e.what()};
    }
    // A failure here is left to surface as the database's own failure below.
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);

    try {
        state.emplace(Database::open((data_dir / database_file_name).string()));
    } catch (const AppError& e) {
        throw StartupFailure{"数据库初始化失败", e.display()};
    }
}

host::HostOptions parse_options(std::span<const char* const> args) {
    host::HostOptions options;
    for (const std::string_view arg : args) {
        if (arg == "--automation") options.automation = true;
    }
    return options;
}

}  // namespace

int run(std::span<const char* const> args) {
    try {
        const host::HostOptions options = parse_options(args);
        const auto host = host::create_host(app_config, options);
        std::optional<AppState> state;
        host->run([&state](host::Host& h) { set_up(h, state); },
                  [&state, &options](std::string_view name, std::string_view args_json) {
                      // The file dialogs are the host's own; everything else is the backend's.
                      if (auto dialog = host::answer_file_dialog(name, args_json, options.automation)) return *dialog;
                      return dispatch(*state, name, args_json);
                  });
        return EXIT_SUCCESS;
    } catch (const StartupFailure& failure) {
        std::cerr << failure.message << ": " << failure.description << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "运行应用时出错: " << e.what() << std::endl;
    }
    return EXIT_FAILURE;
}

}  // namespace kestrova
