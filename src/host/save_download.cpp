/*
 * Handles save_download. It checks that both arguments are strings, then reserves a new file name
 * in the user's downloads folder and writes the text there. It answers the path as a JSON string,
 * and removes the reserved file again if writing fails.
 */
#include "host/save_download.hpp"

#include <glib.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/downloads.hpp"

namespace kestrova::host {

std::filesystem::path user_downloads_dir() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::optional<HostAnswer> answer_save_download(std::string_view name, const nlohmann::json& args) {
    if (name != "save_download") return std::nullopt;
    const auto text_arg = [&](const char* key) -> const std::string* {
        if (!args.is_object()) return nullptr;
        const auto it = args.find(key);
        // Points into args without copying, so the pointers stay valid for as long as args lives.
        return it != args.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* suggested = text_arg("suggested_name");
    const std::string* text = text_arg("text");
    if (suggested == nullptr || text == nullptr) {
        return HostAnswer{false,
                          "invalid args for command `save_download`: `suggested_name` and `text` must be strings"};
    }
    std::filesystem::path path;
    try {
        const std::filesystem::path dir = user_downloads_dir();
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        // A failure of create_directories is ignored here and shows up as reserve_download_path's
        // system_error. path is set only once a file exists, so a failure before it removes
        // nothing.
        path = reserve_download_path(dir, *suggested);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text->data(), static_cast<std::streamsize>(text->size()));
        out.close();
        // Checked after close, so an error first seen while flushing is caught too.
        if (!out) throw std::runtime_error("cannot write " + path.string());
    } catch (const std::exception& e) {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);  // give the reserved name back
        }
        return HostAnswer{false, std::string("文件错误: ") + e.what()};
    }
    // The replace handler turns bytes in the path that are not valid UTF-8 into U+FFFD instead of
    // throwing.
    return HostAnswer{true,
                      nlohmann::json(path.string()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace kestrova::host
