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
#include "db/private_files.hpp"
#include "errors/errors.hpp"
#include "host/file_dialogs.hpp"
#include "host/host.hpp"
#include "host/menu_probe.hpp"
#include "host/save_download.hpp"
#include "lib/command_message.hpp"
#include "lib/command_table.hpp"

namespace kestrova {
namespace {

const host::AppConfig app_config{
    .name = "Kestrova",
    .version = "1.0.0",
    .description = "小店的进销存账本：商品、库存、供应商、客户与出入库记录，全部保存在本机。",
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
    // 0700, also for a directory made earlier; a failure here is left to surface as
    // the database's own failure below.
    make_private_directory(data_dir);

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
    std::string failure;
    try {
        const host::HostOptions options = parse_options(args);
        const auto host = host::create_host(app_config, options);
        std::optional<AppState> state;
        // The file dialogs, the saves into the downloads folder and the automation probes are
        // the host's own; everything else is the backend's.
        const CommandHandler commands = [&state, &options](std::string_view name, Json& args) {
            std::optional<host::HostAnswer> own = host::answer_file_dialog(name, args, options.automation);
            if (!own) own = host::answer_menu_probe(name, options.automation);
            if (!own) own = host::answer_save_download(name, args);
            if (own) return CommandAnswer{own->ok, std::move(own->body)};
            return dispatch(*state, name, args);
        };
        host->run([&state](host::Host& h) { set_up(h, state); },
                  [&commands](std::string_view message) { return answer_message(message, commands); });
        return EXIT_SUCCESS;
    } catch (const StartupFailure& e) {
        failure = e.message + ": " + e.description;
    } catch (const std::exception& e) {
        failure = std::string("运行应用时出错: ") + e.what();
    }
    // Started from a desktop menu, standard error goes nowhere anyone looks: the
    // window that has just gone says why in a dialog too.
    std::cerr << failure << std::endl;
    host::show_fatal_error(app_config, failure);
    return EXIT_FAILURE;
}

}  // namespace kestrova
