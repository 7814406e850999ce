// Where page-started downloads are saved. The suggested name comes from the page (an
// outside input), so it is reduced to a plain file name before it chooses a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/command_table.hpp"

namespace kestrova::host {

// A plain file name made from `suggested`: only its last path component, with control
// characters and separators replaced by '_', leading dots and spaces removed, at most
// 255 bytes (the extension kept), and "download" when nothing usable is left. Never
// "." or "..", never containing '/'.
std::string sanitize_file_name(std::string_view suggested);

// Reserves the first free name in `dir` for `suggested` (after sanitising):
// "name.ext", then "name (1).ext", "name (2).ext", ... Each candidate is created with
// O_CREAT|O_EXCL, so a name taken meanwhile by anyone else is never reused. Returns the
// path of the new empty file. Throws std::system_error when no file can be created.
std::filesystem::path reserve_download_path(const std::filesystem::path& dir, std::string_view suggested);

// The user's downloads folder (XDG "DOWNLOAD" directory, else ~/Downloads).
std::filesystem::path user_downloads_dir();

// The page's saves into the downloads folder, answered by the host itself:
//
//   save_download {"suggested_name": NAME, "text": TEXT}  ->  the saved file's path
//
// writes TEXT to a new file in the downloads folder named after NAME as
// reserve_download_path does, so that the page can tell the user where it went (a
// download started from the page is never told its path). nullopt for every other
// command name.
std::optional<CommandAnswer> answer_save_download(std::string_view name, const Json& args);

}  // namespace kestrova::host
