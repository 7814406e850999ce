// Counts copies of the master password left in freed heap blocks. This executable
// replaces the C library's free and realloc with versions that look for the password
// in every block just before it is given back; the clearing operator delete runs
// before them, so only blocks it did not clear can be counted.
// Built without sanitizers only: they bring their own free.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "commands/app_state.hpp"
#include "lib/command_message.hpp"
#include "support.hpp"

extern "C" {
void __libc_free(void* p);
void* __libc_malloc(std::size_t size);
}

namespace {

// The bytes sought; a fixed buffer, so that looking never allocates.
char g_needle[64];
std::size_t g_needle_size = 0;
std::size_t g_copies = 0;

void count_copies(void* p) {
    if (p && g_needle_size > 0 && ::memmem(p, ::malloc_usable_size(p), g_needle, g_needle_size)) ++g_copies;
}

}  // namespace

extern "C" void free(void* p) {
    count_copies(p);
    __libc_free(p);
}

// A moving realloc frees the old block inside the C library, out of free's sight.
extern "C" void* realloc(void* p, std::size_t size) {
    if (!p) return __libc_malloc(size);
    if (size == 0) {
        free(p);
        return nullptr;
    }
    void* q = __libc_malloc(size);
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(size, ::malloc_usable_size(p)));
    free(p);
    return q;
}

namespace kestrova::test {
namespace {

// Longer than any short-string buffer, so every copy lives on the heap.
constexpr char kSecret[] = "battery staple horse correct 2718";

class PasswordCopiesTest : public BackendTest {
protected:
    PasswordCopiesTest() {
        g_needle_size = 0;
        std::memcpy(g_needle, kSecret, sizeof kSecret - 1);
    }
    ~PasswordCopiesTest() override { g_needle_size = 0; }

    // Freed blocks holding the password while `run` runs.
    template <class Run>
    std::size_t copies_during(Run run) {
        g_copies = 0;
        g_needle_size = sizeof kSecret - 1;
        run();
        g_needle_size = 0;
        return g_copies;
    }

    std::string message(const char* cmd) {
        return std::string(R"({"cmd":")") + cmd + R"(","args":{"password":")" + kSecret + R"("}})";
    }
    std::string answer(const std::string& text) {
        return answer_message(text,
                              [this](std::string_view name, Json& args) { return dispatch(*state_, name, args); });
    }
};

TEST_F(PasswordCopiesTest, TheScannerSeesABlockFreedUncleared) {
    EXPECT_EQ(copies_during([] {
                  char* block = static_cast<char*>(std::malloc(64));
                  std::memcpy(block, kSecret, sizeof kSecret);
                  std::free(block);
              }),
              1u);
}

TEST_F(PasswordCopiesTest, NoCopyIsLeftInFreedBlocks) {
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"setup", message("setup_master_password"), R"({"ok":null})"},
        {"lock", R"({"cmd":"lock"})", R"({"ok":null})"},
        {"unlock", message("unlock"), R"({"ok":null})"},
        {"lock again", R"({"cmd":"lock"})", R"({"ok":null})"},
        {"wrong password", R"({"cmd":"unlock","args":{"password":"battery staple horse correct 2719"}})",
         R"({"error":"主密码错误"})"},
        {"setup again", message("setup_master_password"), R"({"error":"加密错误: 主密码已设置，不能重复设置"})"},
        {"a strange shape", R"({"cmd":"unlock","args":{"password":[")" + std::string(kSecret) + R"("]}})",
         R"({"error":"invalid args `password` for command `unlock`: invalid type: an array, expected a string"})"},
    };
    for (const Case& c : cases) {
        std::string reply;
        EXPECT_EQ(copies_during([&] { reply = answer(c.message); }), 0u) << c.what;
        EXPECT_EQ(reply, c.expected) << c.what;
    }
    // The text form of the arguments, as kestrova-bench and the tests call it.
    state_->data_key.reset();
    EXPECT_EQ(copies_during([&] {
                  EXPECT_TRUE(dispatch(*state_, "unlock", std::string(R"({"password":")") + kSecret + "\"}").ok);
              }),
              0u);
}

}  // namespace
}  // namespace kestrova::test
