/*
 * Maps a file path's extension to a Content-Type by a case-insensitive lookup in a fixed table,
 * with application/octet-stream for anything not found.
 */
#include "host/content_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace kestrova::host {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const auto dot = path.rfind('.');
    // A slash after the last dot means that dot belongs to a directory, e.g. "v1.2/app", so the
    // file has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return "application/octet-stream";
    }
    std::string extension(path.substr(dot));
    // Lowercased so that "Logo.PNG" finds ".png" and yields image/png; the table holds only
    // lowercase keys.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    // A linear search over the 16 entries, comparing each pair's first member with the extension.
    const auto found = std::ranges::find(types, extension, &std::pair<std::string_view, std::string_view>::first);
    return found == types.end() ? "application/octet-stream" : found->second;
}

}  // namespace kestrova::host
