// The page's saves into the downloads folder, answered by the host itself:
//
//   save_download {"suggested_name": NAME, "text": TEXT}  ->  the saved file's path
//
// writes TEXT to a new file in the downloads folder named after NAME as
// reserve_download_path does, so that the page can tell the user where it went (a
// download started from the page is never told its path).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "host/host_answer.hpp"

namespace kestrova::host {

// The user's downloads folder (XDG "DOWNLOAD" directory, else ~/Downloads).
std::filesystem::path user_downloads_dir();

// The answer to save_download; nullopt for every other command name.
std::optional<HostAnswer> answer_save_download(std::string_view name, const nlohmann::json& args);

}  // namespace kestrova::host
