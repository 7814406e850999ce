/*
 * Turns a page-suggested name into a plain file name and reserves a fresh file for it.
 * sanitize_file_name strips the path, control bytes and the dots or spaces at either end, then
 * fits the name within 255 bytes through split_extension and compose_name. reserve_download_path
 * reuses those helpers to try numbered variants, creating each with O_EXCL until one succeeds.
 */
#include "host/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kestrova::host {
namespace {

constexpr std::size_t max_name_bytes = 255;  // NAME_MAX on the usual file systems
constexpr std::size_t max_extension_bytes = 32;

// Splits "name.ext" into "name" and ".ext". A leading dot, no dot, or an implausibly
// long tail means no extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // E.g. ".bashrc" keeps its whole name as the stem, and a dot whose tail is longer than 32
    // bytes is treated as part of the stem.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > max_extension_bytes) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// Shortens `text` to at most `bytes` bytes without cutting a UTF-8 sequence.
std::string truncate_utf8(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // The loop below backs off past continuation bytes (10xxxxxx), so the cut lands on the first
    // byte of a character, which the resize then drops.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// `stem` + `suffix` + `ext`, shortening the stem so the whole fits in a file name.
std::string compose_name(const std::string& stem, const std::string& suffix, const std::string& ext) {
    const std::size_t fixed = suffix.size() + ext.size();
    const std::size_t room = fixed < max_name_bytes ? max_name_bytes - fixed : 0;
    return truncate_utf8(stem, room) + suffix + ext;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

std::string sanitize_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

    std::string name;
    name.reserve(suggested.size());
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        name.push_back(byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    const auto first = name.find_first_not_of(". ");
    // E.g. "../x/. report.txt. " is ". report.txt. " after the path strip, and here and in the
    // next line it becomes "report.txt".
    name = first == std::string::npos ? std::string{} : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) return "download";

    const auto [stem, ext] = split_extension(name);
    return compose_name(stem, {}, ext);
}

std::filesystem::path reserve_download_path(const std::filesystem::path& dir, std::string_view suggested) {
    const std::string name = sanitize_file_name(suggested);
    const auto [stem, ext] = split_extension(name);
    for (unsigned n = 0;; ++n) {
        auto path = dir / (n == 0 ? name : compose_name(stem, " (" + std::to_string(n) + ")", ext));
        // The descriptor closes at once, and the empty file stays to hold the name. A failed open
        // leaves it invalid and close is not called, so errno below is still the one set by open.
        const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.valid()) return path;
        if (errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
        }
    }
}

}  // namespace kestrova::host
