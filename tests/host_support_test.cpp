// The host's GUI-free helpers: download file names and the page's content types.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/content_types.hpp"
#include "host/downloads.hpp"
#include "support.hpp"

namespace kestrova::host {
namespace {

// Each case passes a suggested name to sanitize_file_name and expects the exact result. The table
// expects four things: the name is cut back to its last path component, whether the separator is
// '/' or '\\'; leading dots and surrounding spaces are trimmed, as is a trailing dot; control and
// DEL bytes become '_'; and anything left empty or dot-only becomes "download".
TEST(SanitizeFileName, Table) {
    const std::string long_stem(300, 'a');
    // 100 three-byte UTF-8 characters, so a cut made purely by byte count would land inside a
    // character unless the cut respects boundaries.
    const std::string long_chinese = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "商";  // 300 bytes
        return s;
    }();
    // Long cases: 300 'a' plus ".csv" keeps the extension and cuts the stem to 251, so 251 + 4 =
    // 255. Without an extension the name is cut to 255. "a." plus 300 'a' is cut as a whole to 2 +
    // 253 = 255.
    const struct {
        std::string suggested;
        std::string expected;
    } cases[] = {
        {"products.csv", "products.csv"},
        {"商品 2026-03-14.csv", "商品 2026-03-14.csv"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path/report.json", "report.json"},
        {"C:\\Users\\x\\report.json", "report.json"},
        {"dir/", "download"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"...", "download"},
        {" . ", "download"},
        {".hidden", "hidden"},
        {"  spaced.txt  ", "spaced.txt"},
        {"name.", "name"},
        {"tab\there", "tab_here"},
        {"nl\nand\rcr", "nl_and_cr"},
        {std::string("nul\0x", 5), "nul_x"},
        {"del\x7f", "del_"},
        {"a.tar.gz", "a.tar.gz"},
        {long_stem + ".csv", std::string(251, 'a') + ".csv"},
        {long_stem, std::string(255, 'a')},
        {"a." + long_stem, "a." + std::string(253, 'a')},  // a tail that long is no extension
        // Cut at a character boundary: 83 × 3 bytes + ".csv" fits in 255, 84 would not.
        {long_chinese + ".csv", long_chinese.substr(0, 83 * 3) + ".csv"},
    };
    // Every result, whatever its exact expectation, must also fit in 255 bytes, contain no '/',
    // and not be "." or "..".
    for (const auto& c : cases) {
        const std::string name = sanitize_file_name(c.suggested);
        EXPECT_EQ(name, c.expected) << c.suggested;
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
}

// "../" is stripped from the first name, so all three calls compete for the same name. Each call
// creates its file, so the next call sees the name taken and inserts " (1)" or " (2)" before the
// extension.
TEST(ReserveDownloadPath, NumbersTakenNamesAndCreatesEachFile) {
    test::TempDir dir;
    const auto first = reserve_download_path(dir.path(), "../报表.csv");
    const auto second = reserve_download_path(dir.path(), "报表.csv");
    const auto third = reserve_download_path(dir.path(), "报表.csv");
    EXPECT_EQ(first, dir.path() / "报表.csv");
    EXPECT_EQ(second, dir.path() / "报表 (1).csv");
    EXPECT_EQ(third, dir.path() / "报表 (2).csv");
    for (const auto& p : {first, second, third}) EXPECT_TRUE(std::filesystem::is_regular_file(p)) << p;
    // A parent directory that does not exist makes reservation throw instead of returning a path.
    EXPECT_THROW(reserve_download_path(dir.path() / "missing", "x.csv"), std::system_error);
}

// The type is chosen by the text after the last dot of the last path component, compared
// case-insensitively. "dir.html/file" and "archive.tar.gz" therefore fall back to octet-stream,
// while ".html" alone still counts as HTML. An empty tail, as in "a.", falls back too, and so does
// an unlisted ".htm". Text types carry a UTF-8 charset.
TEST(ContentTypeFor, Table) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"assets/index-abc.js", "text/javascript; charset=utf-8"},
        {"a.mjs", "text/javascript; charset=utf-8"},
        {"assets/index.CSS", "text/css; charset=utf-8"},
        {"data.json", "application/json"},
        {"index.js.map", "application/json"},
        {"icon.svg", "image/svg+xml"},
        {"a.png", "image/png"},
        {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"favicon.ico", "image/x-icon"},
        {"f.woff2", "font/woff2"},
        {"f.woff", "font/woff"},
        {"notes.txt", "text/plain; charset=utf-8"},
        {"README", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"dir.html/file", "application/octet-stream"},
        {".html", "text/html; charset=utf-8"},
        {"a.", "application/octet-stream"},
        {"a.htm", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace kestrova::host
