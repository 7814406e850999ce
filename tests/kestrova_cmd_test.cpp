/*
 * Runs the kestrova-cmd executable through the shell, feeding JSON-lines commands on standard
 * input and reading its output back from a file, one answer per line. run_driver puts the database
 * in the test's temporary directory, so each test starts from an empty store. One test checks that
 * each nonblank line gets one answer and that state set by one command persists for later ones.
 * The other checks that a file that is not a database makes the driver exit nonzero with one
 * start-up message.
 */
#include <fstream>
#include <sstream>

#include "support.hpp"

namespace kestrova::test {
namespace {

// Runs kestrova-cmd on `input` and returns its output lines.
std::vector<std::string> run_driver(const TempDir& dir, const std::string& input, int* status = nullptr) {
    const auto in = dir.path() / "in.jsonl", out = dir.path() / "out.jsonl";
    std::ofstream(in) << input;
    // Paths are single-quoted for the shell. Standard error goes into the same output file, so the
    // start-up failure message is read back as an ordinary line.
    const std::string command = std::string(KESTROVA_CMD_PATH) + " --db '" + (dir.path() / "tarnwick.db").string() +
                                "' < '" + in.string() + "' > '" + out.string() + "' 2>&1";
    // The raw std::system result; callers only compare it with zero.
    const int rc = std::system(command.c_str());
    if (status) *status = rc;
    std::ifstream result(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(result, line);) lines.push_back(line);
    return lines;
}

TEST(KestrovaCmdTest, OneAnswerPerLineWithStateKept) {
    TempDir dir;
    const std::vector<std::string> lines =
        run_driver(dir,
                   "{\"cmd\":\"is_unlocked\"}\n"
                   "this is not json\n"
                   "\n"
                   "{\"cmd\":\"setup_master_password\",\"args\":{\"password\":\"secret1\"}}\n"
                   "{\"cmd\":\"is_unlocked\"}\n"
                   "{\"cmd\":\"get_data_key\"}\n"
                   "{\"cmd\":\"delete_product\",\"args\":{\"id\":1}}\n"
                   "{\"cmd\":\"get_products\",\"args\":{}}\n"
                   "{\"args\":{}}\n");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], R"({"ok":false})");
    EXPECT_EQ(lines[1], R"({"error":"command message is not valid JSON"})");
    EXPECT_EQ(lines[2], R"({"ok":null})");
    EXPECT_EQ(lines[3], R"({"ok":true})");
    EXPECT_EQ(lines[4], R"({"error":"command get_data_key not found"})");
    EXPECT_EQ(
        lines[5],
        R"({"error":"invalid args `id` for command `delete_product`: invalid type: a number, expected a string"})");
    EXPECT_EQ(lines[6], R"({"ok":[]})");
    EXPECT_EQ(lines[7], R"({"error":"command message has no string \"cmd\""})");
}

TEST(KestrovaCmdTest, UnusableDatabaseStopsWithTheStartUpMessage) {
    TempDir dir;
    // 200 bytes of 'x' make a file that exists but cannot be opened as a database.
    std::ofstream(dir.path() / "tarnwick.db") << std::string(200, 'x');
    int status = 0;
    const std::vector<std::string> lines = run_driver(dir, "{\"cmd\":\"is_unlocked\"}\n", &status);
    EXPECT_NE(status, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "数据库初始化失败: 数据库错误: file is not a database");
}

}  // namespace
}  // namespace kestrova::test
