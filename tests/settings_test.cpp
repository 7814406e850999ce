/*
 * Tests the settings commands against the settings table, where one row keyed 'app_settings' holds
 * the settings as compact JSON text. Reading with no row returns defaults and writes nothing.
 * Saving replaces the row, and refused saves leave it as it was. Stored text is parsed strictly on
 * every get_settings without being rewritten.
 */
#include "support.hpp"

namespace kestrova::test {
namespace {

class SettingsTest : public BackendTest {
protected:
    // minutes is a Json, so invalid types and out-of-range values can be passed. The keys follow
    // the order of the stored text.
    Json settings(Json minutes, std::string unit, std::string symbol) {
        return {{"settings", {{"auto_lock_minutes", minutes}, {"default_unit", unit}, {"currency_symbol", symbol}}}};
    }
    // The raw stored text, compared as exact strings.
    std::string stored() { return sql_text("SELECT value FROM settings WHERE key = 'app_settings'"); }
};

TEST_F(SettingsTest, DefaultsWithoutARowAndNothingWritten) {
    // The body is compared as text, so key order and compact form are part of what is checked.
    EXPECT_EQ(call("get_settings").body, R"({"auto_lock_minutes":5,"default_unit":"个","currency_symbol":"¥"})");
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM settings"), 0);
}

TEST_F(SettingsTest, SaveStoresExactCompactTextAndReplaces) {
    ok("save_settings", settings(10, "箱", "$"));
    EXPECT_EQ(stored(), R"({"auto_lock_minutes":10,"default_unit":"箱","currency_symbol":"$"})");
    // An empty unit and a symbol of quote, backslash and newline check the escaping in the stored
    // text.
    ok("save_settings", settings(0, "", "\"\\\n"));
    EXPECT_EQ(stored(), R"({"auto_lock_minutes":0,"default_unit":"","currency_symbol":"\"\\\n"})");
    // The second save replaced the row instead of adding one.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM settings"), 1);
    EXPECT_EQ(ok("get_settings"),
              Json({{"auto_lock_minutes", 0}, {"default_unit", ""}, {"currency_symbol", "\"\\\n"}}));
}

TEST_F(SettingsTest, MinutesMustBeAnUnsigned32BitInteger) {
    // 4294967295 is 2³² − 1, the largest accepted value. 2³² is refused, as are negatives,
    // fractions, the float 5.0, strings and null.
    ok("save_settings", settings(4294967295ull, "个", "¥"));
    EXPECT_EQ(ok("get_settings")["auto_lock_minutes"], 4294967295ull);
    for (const Json& bad : {Json(4294967296ull), Json(-1), Json(2.5), Json(5.0), Json("5"), Json(nullptr)})
        EXPECT_TRUE(err("save_settings", settings(bad, "个", "¥")).starts_with("invalid args `settings`")) << bad;
    // The refused saves left the last good value.
    EXPECT_EQ(ok("get_settings")["auto_lock_minutes"], 4294967295ull);
}

TEST_F(SettingsTest, StoredDocumentsAreReadStrictly) {
    struct Case {
        std::string value;
        std::string expected;  // a result as JSON text, or the start of an error
    };
    // The first case shows that surrounding spaces, any key order and extra keys are accepted, and
    // the answer comes back in canonical order. The others fail with 序列化错误 followed by the
    // parser's text.
    const std::vector<Case> cases = {
        {R"( {"currency_symbol":"€","extra":[1],"default_unit":"kg","auto_lock_minutes":3} )",
         R"({"auto_lock_minutes":3,"default_unit":"kg","currency_symbol":"€"})"},
        {R"({"auto_lock_minutes":3,"default_unit":"kg"})", "序列化错误: missing field `currency_symbol`"},
        {R"({"auto_lock_minutes":"3","default_unit":"kg","currency_symbol":"€"})",
         "序列化错误: invalid type for field `auto_lock_minutes`"},
        {"not json", "序列化错误: [json.exception.parse_error.101]"},
        {R"({"auto_lock_minutes":3,"default_unit":"kg","currency_symbol":"€"} x)",
         "序列化错误: [json.exception.parse_error.101]"},
    };
    for (const Case& c : cases) {
        // The value is pasted into a SQL literal, so no case may contain a single quote.
        sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_settings', '" + c.value + "')");
        const CommandAnswer a = call("get_settings");
        if (c.expected.starts_with("{")) {
            EXPECT_TRUE(a.ok) << a.body;
            EXPECT_EQ(a.body, c.expected);
        } else {
            EXPECT_FALSE(a.ok) << c.value;
            EXPECT_TRUE(a.body.starts_with(c.expected)) << a.body;
        }
        EXPECT_EQ(stored(), c.value) << "the stored row is left as it was";
    }
}

// The extra key is read without error, but the save writes only the three known fields.
TEST_F(SettingsTest, ExtraStoredKeyIsDroppedAtTheNextSave) {
    sql(R"(INSERT INTO settings (key, value) VALUES ('app_settings', '{"auto_lock_minutes":3,"default_unit":"kg","currency_symbol":"€","x":1}'))");
    const Json s = ok("get_settings");
    ok("save_settings", {{"settings", s}});
    EXPECT_EQ(stored(), R"({"auto_lock_minutes":3,"default_unit":"kg","currency_symbol":"€"})");
}

}  // namespace
}  // namespace kestrova::test
