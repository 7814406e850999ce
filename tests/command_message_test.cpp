/*
 * Tests answer_message, which turns a raw command message into a single JSON envelope: {"ok": ...}
 * for a result, {"error": ...} for any failure. The fixture counts every call its callback
 * forwards to dispatch, so each case also shows whether the message reached the command table or
 * was refused while it was being read.
 */
#include "lib/command_message.hpp"

#include "support.hpp"

namespace kestrova::test {
namespace {

class CommandMessageTest : public BackendTest {
protected:
    std::string answer(std::string_view message) {
        // answer_message calls this callback only for a well-formed message, and the callback
        // counts each call before it forwards to dispatch.
        return answer_message(message, [this](std::string_view name, Json& args) {
            ++calls;
            return dispatch(*state_, name, args);
        });
    }
    int calls = 0;
};

TEST_F(CommandMessageTest, EveryMessageGetsOneEnvelope) {
    struct Case {
        std::string message;
        std::string expected;
        bool dispatched;
    };
    // Extra keys are ignored, and unknown commands or bad arguments still reach dispatch and get
    // its error text; messages that are not an object with a string "cmd" and, when present, an
    // object "args" are answered without dispatching.
    const std::vector<Case> cases = {
        {R"({"cmd":"is_unlocked"})", R"({"ok":false})", true},
        {R"({"cmd":"is_unlocked","args":{"x":1},"extra":true})", R"({"ok":false})", true},
        {R"({"cmd":"get_products","args":{}})", R"({"error":"应用已锁定"})", true},
        {R"({"cmd":"nope"})", R"({"error":"command nope not found"})", true},
        {R"({"cmd":"unlock","args":{}})",
         R"({"error":"invalid args `password` for command `unlock`: command unlock missing required key password"})",
         true},
        {"not json", R"({"error":"command message is not valid JSON"})", false},
        {"[1,2]", R"({"error":"command message is not a JSON object"})", false},
        {R"({"args":{}})", R"({"error":"command message has no string \"cmd\""})", false},
        {R"({"cmd":7})", R"({"error":"command message has no string \"cmd\""})", false},
        {R"({"cmd":"is_unlocked","args":[]})", R"({"error":"command message's \"args\" is not an object"})", false},
    };
    for (const Case& c : cases) {
        const int before = calls;
        EXPECT_EQ(answer(c.message), c.expected) << c.message;
        EXPECT_EQ(calls - before, c.dispatched ? 1 : 0) << c.message;
    }
}

TEST_F(CommandMessageTest, ResultsAreWrappedAsTheyStand) {
    const std::string reply = answer(R"({"cmd":"get_settings"})");
    EXPECT_EQ(reply, R"({"ok":{"auto_lock_minutes":5,"default_unit":"个","currency_symbol":"¥"}})");
    EXPECT_EQ(Json::parse(reply)["ok"]["currency_symbol"], "¥");
}

}  // namespace
}  // namespace kestrova::test
