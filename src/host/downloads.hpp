// Where page-started downloads are saved. The suggested name comes from the page (an
// outside input), so it is reduced to a plain file name before it chooses a path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace kestrova::host
