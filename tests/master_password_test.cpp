/*
 * Drives the master-password commands through BackendTest's call helpers and checks both the
 * answers and the master_key row they leave behind. expect_state checks the two state queries and
 * also confirms that get_products works only while unlocked, so each transition is measured by
 * whether data is actually reachable. The tests cover first setup, a minimum length counted in
 * characters, repeated lock and unlock, restart, a wrapped key replaced by a foreign one, damaged
 * stored fields, and wiping back to first use.
 */
#include "commands/commands.hpp"
#include "crypto/crypto.hpp"
#include "support.hpp"

namespace kestrova::test {
namespace {

class MasterPasswordTest : public BackendTest {
protected:
    void expect_state(bool has_password, bool unlocked) {
        EXPECT_EQ(ok("check_has_master_password"), has_password);
        EXPECT_EQ(ok("is_unlocked"), unlocked);
        if (unlocked) {
            EXPECT_TRUE(call("get_products").ok);
        } else {
            EXPECT_EQ(err("get_products"), "应用已锁定");
        }
    }
};

TEST_F(MasterPasswordTest, FirstUseSetupUnlocksAndStoresTheRow) {
    expect_state(false, false);
    setup();
    expect_state(true, true);
    // The salt column is base64 text. 24 characters ending in "==" encode 16 bytes: six
    // 4-character groups, with the last group carrying 1 byte plus two pad characters.
    EXPECT_EQ(sql_int("SELECT length(salt) FROM master_key"), 24);
    EXPECT_EQ(sql_text("SELECT substr(salt, 23) FROM master_key"), "==");
    EXPECT_EQ(sql_int("SELECT length(verifier) FROM master_key"), 97);
    EXPECT_EQ(sql_int("SELECT length(encrypted_data_key) FROM master_key"), 96);
    EXPECT_TRUE(crypto::verify_password(kPassword, sql_text("SELECT verifier FROM master_key")));
    EXPECT_EQ(sql_text("SELECT created_at FROM master_key"), kNow);  // the AppState's clock
}

TEST_F(MasterPasswordTest, LengthCountsUnicodeCharacters) {
    struct Case {
        std::string password;
        bool accepted;
    };
    // "中文" is 6 bytes but only 2 characters, so it is refused; a byte count would have accepted
    // it.
    const std::vector<Case> cases = {{"abcde", false}, {"中文", false}, {"", false}, {"abcdef", true}};
    for (const Case& c : cases) {
        const CommandAnswer a = call("setup_master_password", Json{{"password", c.password}});
        EXPECT_EQ(a.ok, c.accepted) << c.password;
        if (!c.accepted) {
            EXPECT_EQ(a.body, "加密错误: 主密码至少需要 6 个字符");
        }
    }
    // Six Chinese characters are 18 bytes and 6 characters.
    ok("wipe_all_data");
    // The wipe is needed because "abcdef" was accepted above, and a second setup is refused while
    // a password exists.
    ok("setup_master_password", {{"password", "六个中文字符"}});
    expect_state(true, true);
}

TEST_F(MasterPasswordTest, StateTable) {
    // Before setup there is no master_key row, so unlock fails with the database's no-rows error
    // rather than the wrong-password message.
    EXPECT_EQ(err("unlock", {{"password", kPassword}}), "数据库错误: Query returned no rows");
    expect_state(false, false);
    setup();
    ok("lock");
    // Locking an already locked app still answers ok.
    ok("lock");
    expect_state(true, false);
    EXPECT_EQ(err("unlock", {{"password", "wrong password"}}), "主密码错误");
    expect_state(true, false);
    ok("unlock", {{"password", kPassword}});
    expect_state(true, true);
    // A wrong password while already unlocked is reported as an error but does not lock the app.
    EXPECT_EQ(err("unlock", {{"password", "wrong password"}}), "主密码错误");
    expect_state(true, true);
    ok("unlock", {{"password", kPassword}});
    expect_state(true, true);
    EXPECT_EQ(err("setup_master_password", {{"password", "another password"}}), "加密错误: 主密码已设置，不能重复设置");
    ok("lock");
    // Setup stays refused whether the app is locked or unlocked.
    EXPECT_EQ(err("setup_master_password", {{"password", "another password"}}), "加密错误: 主密码已设置，不能重复设置");
    ok("unlock", {{"password", kPassword}});
}

TEST_F(MasterPasswordTest, RestartStartsLockedAndUnlockRecoversTheSameKey) {
    setup();
    // The data key lives only in memory. After restart, only unlock can restore it, and it must
    // match byte for byte.
    const SecretBytes key = get_data_key(*state_);
    restart();
    expect_state(true, false);
    ok("unlock", {{"password", kPassword}});
    EXPECT_EQ(get_data_key(*state_), key);
    EXPECT_EQ(key.size(), 32u);
}

TEST_F(MasterPasswordTest, SwappedWrappedKeyFailsDecryption) {
    setup();
    // A valid wrapping made under another password's key-encryption key.
    const SecretBytes other_kek = crypto::derive_key("other password", random_bytes(16));
    const std::string foreign = crypto::encrypt_data_key(random_bytes(32), other_kek);
    // The foreign wrapping is well formed, so the failure must come from decrypting it under the
    // right password's key, not from parsing.
    sql("UPDATE master_key SET encrypted_data_key = '" + foreign + "'");
    restart();
    EXPECT_TRUE(err("unlock", {{"password", kPassword}}).starts_with("加密错误: 解密失败: "));
    expect_state(true, false);
}

TEST_F(MasterPasswordTest, DamagedRowsAnswerTheStepThatFailed) {
    setup();
    ok("lock");
    struct Case {
        std::string update;
        std::string expected_prefix;
    };
    const std::vector<Case> cases = {
        {"verifier = 'garbage'", "加密错误: 哈希解析失败: "},
        {"salt = 'not base64'", "加密错误: 盐值解码失败: "},
        {"salt = 'AAAA'", "加密错误: 密钥派生失败: "},
        {"encrypted_data_key = ''", "加密错误: 加密数据格式错误"},
    };
    // Snapshot of all three good columns. After each case it restores them, so every case damages
    // exactly one field and the next starts from a working row.
    const std::string good = "salt = '" + sql_text("SELECT salt FROM master_key") + "', verifier = '" +
                             sql_text("SELECT verifier FROM master_key") + "', encrypted_data_key = '" +
                             sql_text("SELECT encrypted_data_key FROM master_key") + "'";
    for (const Case& c : cases) {
        sql("UPDATE master_key SET " + c.update);
        EXPECT_TRUE(err("unlock", {{"password", kPassword}}).starts_with(c.expected_prefix)) << c.update;
        EXPECT_EQ(ok("is_unlocked"), false);
        sql("UPDATE master_key SET " + good);
    }
    // Proves the restores left a row that unlocks.
    ok("unlock", {{"password", kPassword}});
}

TEST_F(MasterPasswordTest, WipeReturnsToFirstUseWithANewKey) {
    setup();
    const SecretBytes first = get_data_key(*state_);
    ok("wipe_all_data");
    expect_state(false, false);
    setup("a new password");
    // Wiping discards the old data key. The new setup makes a different one, and the old password
    // no longer matches.
    EXPECT_FALSE(get_data_key(*state_) == first);
    EXPECT_EQ(err("unlock", {{"password", kPassword}}), "主密码错误");
}

}  // namespace
}  // namespace kestrova::test
