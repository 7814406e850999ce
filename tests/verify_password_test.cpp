// verify_master_password: the master password asked again before the wipe.
#include "support.hpp"

namespace kestrova::test {
namespace {

class VerifyPasswordTest : public BackendTest {};

TEST_F(VerifyPasswordTest, AnswersWhetherThePasswordIsTheMasterPasswordAndKeepsTheBooksOpen) {
    setup();
    const Json id = product("可口可乐 330ml")["id"];
    struct Case {
        std::string password;
        bool right;
    };
    const std::vector<Case> cases = {
        {kPassword, true}, {"wrong password", false}, {"", false}, {std::string(kPassword) + " ", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ok("verify_master_password", {{"password", c.password}}), c.right) << c.password;
        // Neither answer locks, unlocks again or changes the books.
        EXPECT_EQ(ok("is_unlocked"), true);
        EXPECT_EQ(ok("get_products").size(), 1u);
    }
}

TEST_F(VerifyPasswordTest, IsGatedByTheLockAndChecksItsArgument) {
    EXPECT_EQ(err("verify_master_password", {{"password", kPassword}}), "应用已锁定");
    setup();
    ok("lock");
    // Even the right password does not unlock through this command.
    EXPECT_EQ(err("verify_master_password", {{"password", kPassword}}), "应用已锁定");
    EXPECT_EQ(ok("is_unlocked"), false);
    ok("unlock", {{"password", kPassword}});
    EXPECT_EQ(err("verify_master_password"),
              "invalid args `password` for command `verify_master_password`: command verify_master_password missing "
              "required key password");
    EXPECT_NE(err("verify_master_password", {{"password", 7}}).find("invalid args `password`"), std::string::npos);
}

TEST_F(VerifyPasswordTest, WipeStaysAsItWas) {
    setup();
    product("商品");
    // The wipe takes no password: the page asks for it first through verify_master_password.
    ok("wipe_all_data");
    EXPECT_EQ(ok("check_has_master_password"), false);
}

}  // namespace
}  // namespace kestrova::test
