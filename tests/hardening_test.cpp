// Messages, files and stored values that once could crash, half-wipe, expose or stall
// the backend: each row is one of them, and what it must answer now.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "db/private_files.hpp"
#include "lib/command_message.hpp"
#include "lib/message_json.hpp"
#include "models/format.hpp"
#include "support.hpp"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Sends whole command messages through answer_message with the real dispatcher, so the depth check
// on the raw message text runs before any command.
class HardeningTest : public BackendTest {
protected:
    std::string answer(std::string_view message) {
        return answer_message(message,
                              [this](std::string_view name, Json& args) { return dispatch(*state_, name, args); });
    }
};

// Wraps inner in depth brackets on each side; nested(2) gives [[1]].
std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Returns only the permission bits; a path that cannot be stat'ed reads as 0, which fails every
// mode check below.
unsigned mode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// --- Nesting ------------------------------------------------------------------------

TEST_F(HardeningTest, DeepMessagesAreRefusedBeforeParsing) {
    const std::string too_deep = R"({"error":"command message is nested deeper than 256 levels"})";
    struct Case {
        std::string message;
        std::string expected;
    };
    // nested(255) goes one level past the limit; the cases 65000, 87000 and 200000 levels deep are
    // refused the same way. Within the limit, is_unlocked answers {"ok":false}, showing the
    // message reached the command.
    const std::vector<Case> cases = {
        // 256 levels in all: the message object, "args", and 254 arrays.
        {R"({"cmd":"is_unlocked","args":{"x":)" + nested(254) + "}}", R"({"ok":false})"},
        {R"({"cmd":"is_unlocked","args":{"x":)" + nested(255) + "}}", too_deep},
        {R"({"cmd":"is_unlocked","args":{"x":)" + nested(65000) + "}}", too_deep},
        {nested(87000), too_deep},
        {std::string(200000, '{'), too_deep},
        // Brackets inside strings are text, not nesting.
        {R"({"cmd":"is_unlocked","args":{"x":")" + std::string(100000, '[') + R"("}})", R"({"ok":false})"},
        {R"({"cmd":"is_unlocked","args":{"x":"\"\\)" + std::string(300, '{') + R"("}})", R"({"ok":false})"},
        // An unclosed deep prefix is refused as deep, a shallow one as not JSON.
        {std::string(300, '[') + "]", too_deep},
        {std::string(20, '[') + "]", R"({"error":"command message is not valid JSON"})"},
    };
    // Only the first 80 characters are printed on failure, since some messages run to hundreds of
    // thousands of bytes.
    for (const Case& c : cases) EXPECT_EQ(answer(c.message), c.expected) << c.message.substr(0, 80);
}

TEST_F(HardeningTest, DeepArgumentTextIsRefusedByTheTextForm) {
    // Depth is also checked on a command's own argument text, and the message names the argument,
    // id.
    EXPECT_EQ(call_raw("delete_product", R"({"id":)" + nested(100000) + "}").body,
              "invalid args `id` for command `delete_product`: the arguments are nested deeper than 256 levels");
    // Commands without an argument never read the text.
    EXPECT_EQ(call_raw("is_unlocked", nested(100000)).body, "false");
}

TEST(NestingTest, CountsOnlyBracketsOutsideStrings) {
    const std::vector<std::tuple<std::string, std::size_t, bool>> cases = {
        {"", 0, false},           {"[]", 0, true},          {"[]", 1, false},          {"[[]]", 1, true},
        {"[][][]", 1, false},     {R"(["[[["])", 1, false}, {R"(["\"[["])", 1, false}, {R"(["\\"[[)", 1, true},
        {"{\"a\":{}}", 2, false}, {"{\"a\":{}}", 1, true},  {"]]]][", 1, false},
    };
    // limit is the allowed depth. [] reaches depth 1 and so exceeds 0, and [][][] never goes past
    // 1. In ["\\"[[ the escaped backslash ends the string, so the two later brackets count and
    // reach 3. Stray closers followed by one opener stay within 1.
    for (const auto& [text, limit, deeper] : cases) EXPECT_EQ(nested_deeper_than(text, limit), deeper) << text;
}

TEST(NestingTest, WipesStringsAtAnyDepthWithoutRecursion) {
    Json value = "secret";
    // Builds 100000 levels, each an array holding the inner value and x.
    for (int i = 0; i < 100000; ++i) value = Json::array({std::move(value), "x"});
    // Every string at every level must come back empty.
    wipe_strings(value);
    const Json* inner = &value;
    // The check walks down with a pointer, not recursion, so its own stack use stays flat.
    while (inner->is_array()) {
        EXPECT_EQ((*inner)[1], "");
        inner = &(*inner)[0];
    }
    EXPECT_EQ(*inner, "");
}

// --- Wipe -----------------------------------------------------------------------------

TEST_F(HardeningTest, AFailedWipeLeavesBooksAndUnlockStateAsTheyWere) {
    setup();
    // 10 to start, 5 in and 3 out leave stock 12, the figure checked after the failed wipe.
    const Json p = product("螺丝", 10);
    stock_in(p["id"], 5);
    stock_out(p["id"], 3);
    // The last delete of the wipe fails, after the movements and products are gone
    // inside the transaction.
    sql("CREATE TRIGGER keep_key BEFORE DELETE ON master_key BEGIN SELECT RAISE(ABORT, 'key kept'); END");
    // RAISE(ABORT) fails the delete with the trigger's text, which comes back after the database
    // prefix.
    EXPECT_EQ(err("wipe_all_data"), "数据库错误: key kept");
    // The app stays unlocked because the wipe did not complete.
    EXPECT_EQ(ok("is_unlocked"), true);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products"), 1);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM stock_in") + sql_int("SELECT COUNT(*) FROM stock_out"), 2);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM master_key"), 1);
    // Products and movements deleted earlier in the transaction are back, and stock is still 12.
    EXPECT_EQ(ok("get_products")[0]["stock"], 12.0);

    // With the trigger dropped, the same wipe succeeds and locks the app.
    sql("DROP TRIGGER keep_key");
    EXPECT_EQ(ok("wipe_all_data"), nullptr);
    EXPECT_EQ(ok("is_unlocked"), false);
    for (const char* table : {"products", "stock_in", "stock_out", "suppliers", "customers", "settings", "master_key"})
        EXPECT_EQ(sql_int(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // The file is still consistent after one rolled-back wipe and one completed wipe.
    EXPECT_EQ(sql_text("PRAGMA integrity_check"), "ok");
}

// --- Permissions ------------------------------------------------------------------

TEST(PermissionsTest, PrivateModesAtCreationAndOnExistingFiles) {
    TempDir dir;
    struct Case {
        const char* what;
        mode_t umask;
        bool existing;  // the files are there before, 0644 and 0755
    };
    // Two umasks for new files, and existing files at 0644 or 0666 inside a 0755 directory.
    const Case cases[] = {{"new, umask 022", 022, false},
                          {"new, umask 0", 0, false},
                          {"existing 0644", 022, true},
                          {"existing 0666, umask 0", 0, true}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered subdirectory, so files from earlier cases never count as
        // existing.
        const fs::path data_dir = dir.path() / std::to_string(n++) / "app.kestrova.desktop";
        const fs::path db = data_dir / "tarnwick.db";
        // umask applies to the whole process, so the old mask is put back at the end of each case.
        const mode_t old_umask = ::umask(c.umask);
        if (c.existing) {
            fs::create_directories(data_dir);
            { Database::open(db.string()); }  // a real database; closing removes -wal and -shm
            fs::permissions(data_dir, fs::perms(0755));
            for (const char* suffix : {"", "-wal", "-shm"}) {
                // Append mode creates a missing -wal or -shm file without truncating an existing
                // one, so its mode can then be set.
                std::ofstream(db.string() + suffix, std::ios::app).flush();
                fs::permissions(db.string() + suffix, fs::perms(c.umask == 0 ? 0666 : 0644));
            }
            // The directory already exists here, and make_private_directory reports false for it.
            EXPECT_FALSE(make_private_directory(data_dir)) << c.what;
        }
        {
            Database database = Database::open(db.string());
            // A write keeps -wal and -shm present while the connection is open, so their modes can
            // be read.
            database.execute_batch("CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1)");
            // Whatever the umask or the earlier modes, the directory ends at 0700 and all three
            // files at 0600.
            EXPECT_EQ(mode_of(data_dir), 0700u) << c.what;
            for (const char* suffix : {"", "-wal", "-shm"}) {
                ASSERT_TRUE(fs::exists(db.string() + suffix)) << c.what << suffix;
                EXPECT_EQ(mode_of(db.string() + suffix), 0600u) << c.what << suffix;
            }
        }
        ::umask(old_umask);
    }
}

TEST(PermissionsTest, AnExistingParentIsLeftAsItIs) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    { Database::open((dir.path() / "books.db").string()); }
    // Opening a database does not narrow a directory it did not create, while the database file
    // still gets 0600.
    EXPECT_EQ(mode_of(dir.path()), 0755u);
    EXPECT_EQ(mode_of(dir.path() / "books.db"), 0600u);
}

// --- Stored verifiers ---------------------------------------------------------------

TEST_F(HardeningTest, CostlyStoredVerifiersAreRefusedWithoutDeriving) {
    // Locking first makes unlock read the stored verifier.
    setup();
    ok("lock");
    const std::string salt_hash = "$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    const std::string limits = " (上限 m=1048576, t=64, p=16)";
    struct Case {
        std::string params;
        std::string expected;
    };
    // Each refused case lies just past one bound: t at 65 and at the 32-bit maximum, m at 1048577
    // and at the maximum, p at 17. These are refused before any derivation, while the last two
    // cases give the plain mismatch answer.
    const std::vector<Case> cases = {
        {"m=19456,t=4294967295,p=1", "加密错误: 主密码验证参数超出允许范围: m=19456, t=4294967295, p=1" + limits},
        {"m=19456,t=65,p=1", "加密错误: 主密码验证参数超出允许范围: m=19456, t=65, p=1" + limits},
        {"m=1048577,t=2,p=1", "加密错误: 主密码验证参数超出允许范围: m=1048577, t=2, p=1" + limits},
        {"m=4294967295,t=1,p=1", "加密错误: 主密码验证参数超出允许范围: m=4294967295, t=1, p=1" + limits},
        {"m=19456,t=2,p=17", "加密错误: 主密码验证参数超出允许范围: m=19456, t=2, p=17" + limits},
        // Within the bounds the derivation runs and simply does not match.
        {"m=64,t=64,p=16", "主密码错误"},
        {"m=8,t=1,p=1", "主密码错误"},
    };
    for (const Case& c : cases) {
        // Overwrites the stored verifier with the case's cost parameters around a fixed salt and
        // hash.
        sql("UPDATE master_key SET verifier = '$argon2id$v=19$" + c.params + salt_hash + "'");
        EXPECT_EQ(err("unlock", {{"password", kPassword}}), c.expected) << c.params;
        // The app stays locked in every case.
        EXPECT_EQ(ok("is_unlocked"), false);
    }
}

// --- Numbers --------------------------------------------------------------------------

TEST_F(HardeningTest, NumbersOutsideTheBoundsNameTheirField) {
    setup();
    const Json p = product("螺丝", 10);
    // Dumps valid product arguments and splices raw text in place of one field's value, so numbers
    // like 1e999 reach the parser as written.
    auto create = [](const char* key, const std::string& number) {
        Json product = {{"name", "a"},     {"category", ""}, {"unit", ""},     {"buy_price", 1},
                        {"sell_price", 1}, {"stock", 1},     {"min_stock", 0}, {"notes", ""}};
        std::string text = Json{{"product", product}}.dump();
        const std::string field = std::string("\"") + key + "\":";
        // The value runs from just after the key's colon to the next comma or closing brace.
        const std::size_t at = text.find(field) + field.size();
        return text.replace(at, text.find_first_of(",}", at) - at, number);
    };
    auto movement = [&p](const char* key, const std::string& number) {
        Json record = {{"product_id", p["id"]}, {"supplier_id", ""}, {"quantity", 1}, {"unit_price", 1}, {"notes", ""}};
        std::string text = Json{{"record", record}}.dump();
        const std::string field = std::string("\"") + key + "\":";
        const std::size_t at = text.find(field) + field.size();
        return text.replace(at, text.find_first_of(",}", at) - at, number);
    };
    const std::string prefix = "序列化错误: 数值超出范围: 字段 `";
    struct Case {
        std::string command, args, expected;
    };
    // The bounds are inclusive: 1e15 and -1e15 pass, and 1000000000000001 fails. An empty expected
    // text marks an accepted call. 18446744073709551615 is reported as 18446744073709551616, the
    // nearest double to it.
    const std::vector<Case> cases = {
        {"create_product", create("stock", "1e15"), ""},
        {"create_product", create("stock", "-1e15"), ""},
        {"create_product", create("stock", "1000000000000001"),
         prefix + "stock` 须为 -1e15 到 1e15 之间的有限数，收到 1000000000000001"},
        {"create_product", create("buy_price", "1e308"),
         prefix + "buy_price` 须为 -1e15 到 1e15 之间的有限数，收到 1e+308"},
        {"create_product", create("sell_price", "-1e300"),
         prefix + "sell_price` 须为 -1e15 到 1e15 之间的有限数，收到 -1e+300"},
        // No JSON number reads as infinity: the parser refuses it.
        {"create_product", create("min_stock", "1e999"),
         "invalid args `product` for command `create_product`: [json.exception.out_of_range.406] number overflow "
         "parsing '1e999'"},
        {"create_product", create("stock", "18446744073709551615"),
         prefix + "stock` 须为 -1e15 到 1e15 之间的有限数，收到 18446744073709551616"},
        {"create_stock_in", movement("quantity", "1e16"),
         prefix + "quantity` 须为 -1e15 到 1e15 之间的有限数，收到 1e+16"},
        {"create_stock_in", movement("unit_price", "1e308"),
         prefix + "unit_price` 须为 -1e15 到 1e15 之间的有限数，收到 1e+308"},
    };
    // Products are counted before each call so that a refused create can be shown to add no row;
    // accepted cases skip that check because they do add one.
    for (const Case& c : cases) {
        const std::int64_t products = sql_int("SELECT COUNT(*) FROM products");
        const CommandAnswer a = call_raw(c.command, c.args);
        if (c.expected.empty()) {
            EXPECT_TRUE(a.ok) << a.body;
            continue;
        }
        EXPECT_FALSE(a.ok) << c.args;
        EXPECT_EQ(a.body, c.expected) << c.args;
        EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products"), products);
    }
}

TEST_F(HardeningTest, StoredHugeAndInfiniteStockGiveClearAnswers) {
    setup();
    const Json inf = product("inf", 1), huge = product("huge", 1, 10);
    // 9e999 overflows to infinity when SQLite reads it, and 1e308 is finite but far past the
    // bound.
    sql("UPDATE products SET stock = 9e999 WHERE name = 'inf'");
    sql("UPDATE products SET stock = 1e308 WHERE name = 'huge'");
    const Json sane = product("sane", 3, 2);
    struct Case {
        Json id;
        const char* command;
        std::string expected;
    };
    const Case cases[] = {
        {inf["id"], "create_stock_in", "序列化错误: 数值超出范围: 库存 inf 加上 1 不在 ±1e15 以内"},
        {inf["id"], "create_stock_out", "序列化错误: 数值超出范围: 库存 inf 加上 -1 不在 ±1e15 以内"},
        {huge["id"], "create_stock_in", "序列化错误: 数值超出范围: 库存 1e+308 加上 1 不在 ±1e15 以内"},
    };
    for (const Case& c : cases) {
        const bool in = std::string(c.command) == "create_stock_in";
        EXPECT_EQ(err(c.command, {{"record",
                                   {{"product_id", c.id},
                                    {in ? "supplier_id" : "customer_id", ""},
                                    {"quantity", 1},
                                    {"unit_price", 1},
                                    {"notes", ""}}}}),
                  c.expected);
    }
    // The dashboard leaves out what no command could have stored and still answers.
    const Json d = ok("get_dashboard");
    // The value 6.0 comes from the sane product alone, while product_count still counts all three
    // rows.
    EXPECT_EQ(d["total_stock_value"], 6.0);
    EXPECT_EQ(d["product_count"], 3);
}

TEST(NumberFormatTest, NeverThrowsAndStaysShort) {
    // max and denorm_min have an empty plain expectation, so only their short form is checked.
    const double max = std::numeric_limits<double>::max(), denorm = std::numeric_limits<double>::denorm_min();
    const std::vector<std::tuple<double, std::string, std::string>> cases = {
        // value, format_plain_number, format_short_number
        {0.0, "0", "0"},
        {-0.0, "-0", "-0"},
        {3, "3", "3"},
        {0.25, "0.25", "0.25"},
        {-10, "-10", "-10"},
        {1e15, "1000000000000000", "1000000000000000"},
        {1e-6, "0.000001", "0.000001"},
        {1e21, "1000000000000000000000", "1e+21"},
        {1e308, "1" + std::string(308, '0'), "1e+308"},
        {max, "", "1.7976931348623157e+308"},
        {denorm, "", "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf", "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan", "nan"},
    };
    // format_short_number keeps 1e15 in full but writes 1e21 as 1e+21, while format_plain_number
    // prints every digit; infinities and NaN come out as inf, -inf and nan.
    for (const auto& [value, plain, short_form] : cases) {
        if (!plain.empty()) {
            EXPECT_EQ(format_plain_number(value), plain) << value;
        }
        EXPECT_EQ(format_short_number(value), short_form) << value;
        // format_json_number is only required not to throw, infinity and NaN included.
        EXPECT_NO_THROW(format_json_number(value)) << value;
    }
}

// --- Text that is not UTF-8 ----------------------------------------------------------

TEST_F(HardeningTest, InvalidUtf8InARowIsADatabaseError) {
    setup();
    const Json p = product("螺丝", 10);
    ok("create_supplier",
       {{"supplier", {{"name", "s"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    stock_in(p["id"], 1);
    struct Case {
        const char* corrupt;
        const char* command;
        std::string expected;
    };
    // Each corruption casts bytes that are not valid UTF-8 to TEXT; the error gives the byte
    // offset plus the column's index and name.
    const Case cases[] = {
        {"UPDATE products SET notes = CAST(X'61ff' AS TEXT)", "get_products",
         "数据库错误: Invalid UTF-8 at byte 1 of column index: 8, name: notes"},
        {"UPDATE products SET notes = CAST(X'61ff' AS TEXT)", "export_data",
         "数据库错误: Invalid UTF-8 at byte 1 of column index: 8, name: notes"},
        {"UPDATE suppliers SET name = CAST(X'c0af' AS TEXT)", "get_suppliers",
         "数据库错误: Invalid UTF-8 at byte 0 of column index: 1, name: name"},
        {"UPDATE stock_in SET notes = CAST(X'eda080' AS TEXT)", "get_stock_in_records",
         "数据库错误: Invalid UTF-8 at byte 0 of column index: 8, name: notes"},
        {"UPDATE stock_in SET notes = CAST(X'eda080' AS TEXT)", "get_dashboard",
         "数据库错误: Invalid UTF-8 at byte 0 of column index: 8, name: notes"},
    };
    for (const Case& c : cases) {
        // The corruptions accumulate, so rows broken in earlier cases stay broken while later
        // cases run.
        sql(c.corrupt);
        EXPECT_EQ(err(c.command), c.expected) << c.corrupt;
    }
}

}  // namespace
}  // namespace kestrova::test
