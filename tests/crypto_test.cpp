/*
 * Tests the crypto module's Base64 codecs, Argon2 password hashing and verification, key
 * derivation and data-key wrapping, including the exact error text each failure produces. Small
 * helpers build the inputs. bytes_of and hex make SecretBytes. crypto_error runs a callable and
 * returns the display text of the Crypto AppError it must throw. seal builds wrapped-key text
 * directly with OpenSSL, and argon2_cli gets PHC strings from the external argon2 tool, which the
 * interop tests need on the PATH.
 */
#include "crypto/crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "errors/errors.hpp"

namespace kestrova::test {
namespace {

using namespace kestrova::crypto;

SecretBytes bytes_of(std::string_view s) {
    return SecretBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Two hex digits make one byte, and an odd trailing digit is ignored because the size is h.size()
// / 2, so "abc" yields the single byte 0xab.
SecretBytes hex(std::string_view h) {
    SecretBytes out(h.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out.data()[i] = static_cast<std::uint8_t>(std::stoi(std::string(h.substr(2 * i, 2)), nullptr, 16));
    return out;
}

// If f returns normally the test fails and an empty string comes back, so the caller's comparison
// fails as well; exceptions other than AppError escape this helper.
std::string crypto_error(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), AppError::Kind::Crypto);
        return e.display();
    }
    ADD_FAILURE() << "no error";
    return {};
}

// AES-256-GCM sealing of an arbitrary plaintext, laid out as the wrapped-key text.
std::string seal(const SecretBytes& kek, const SecretBytes& nonce, const SecretBytes& plain) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The layout is the nonce, then plain.size() bytes of ciphertext, then the 16-byte tag, which
    // the seal cases below show is the order decrypt_data_key accepts.
    std::vector<std::uint8_t> out(nonce.data(), nonce.data() + nonce.size());
    out.resize(nonce.size() + plain.size() + 16);
    int len = 0, fin = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kek.data(), nonce.data()), 1);
    EXPECT_EQ(
        EVP_EncryptUpdate(ctx.get(), out.data() + nonce.size(), &len, plain.data(), static_cast<int>(plain.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + nonce.size() + len, &fin), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + nonce.size() + plain.size()), 1);
    return base64_encode(out.data(), out.size());
}

// The argon2 command-line tool (Debian package argon2): a real peer.
std::string argon2_cli(const std::string& password, const std::string& salt, const std::string& options) {
    // printf '%s' sends the password without a trailing newline, so the tool hashes exactly the
    // given bytes.
    const std::string command = "printf '%s' '" + password + "' | argon2 '" + salt + "' " + options + " -e";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string out;
    // If popen failed the loop reads nothing and the result is empty; trailing CR and LF are
    // trimmed so the text can equal create_password_hash_with_salt's output.
    char buf[256];
    while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(Base64Test, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {{"", ""},
                                                                      {"f", "Zg=="},
                                                                      {"fo", "Zm8="},
                                                                      {"foo", "Zm9v"},
                                                                      {"foob", "Zm9vYg=="},
                                                                      {"fooba", "Zm9vYmE="},
                                                                      {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        const SecretBytes b = bytes_of(plain);
        EXPECT_EQ(base64_encode(b.data(), b.size()), encoded);
        std::string unpadded = encoded;
        std::erase(unpadded, '=');
        EXPECT_EQ(base64_encode_unpadded(b.data(), b.size()), unpadded);
        EXPECT_EQ(base64_decode(encoded), b) << encoded;
        EXPECT_EQ(base64_decode_unpadded(unpadded), b) << unpadded;
    }
}

// Rejected here: wrong padding length, non-zero leftover bits (Zh==, Zm9=), whitespace, URL-safe
// letters, padding at the start or in the middle, and an incomplete last group; each rejection
// also fills the error text.
TEST(Base64Test, DecodingIsStrict) {
    for (const char* bad :
         {"Zg=", "Zg", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9-", "Zm9_", "Z===", "=Zg=", "Zg==Zg==", "Zm9vY"}) {
        std::string error;
        EXPECT_FALSE(base64_decode(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // Unpadded decoding refuses '=', non-zero leftover bits (Zh), a single leftover character (Z,
    // Zm9vY) and an embedded space.
    for (const char* bad : {"Zg==", "Zh", "Z", "Zm9vY", "Zm9v Yg"}) EXPECT_FALSE(base64_decode_unpadded(bad)) << bad;
}

TEST(VerifierTest, FreshSaltAndFixedShape) {
    const std::string a = create_password_hash("password1");
    const std::string b = create_password_hash("password1");
    EXPECT_NE(a, b);
    for (const std::string& v : {a, b}) {
        // 97 = a 31-character prefix + 22 characters for a 16-byte salt + one '$' + 43 characters
        // for a 32-byte hash, all in unpadded Base64.
        EXPECT_EQ(v.size(), 97u);
        EXPECT_TRUE(v.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << v;
        EXPECT_TRUE(verify_password("password1", v));
        EXPECT_FALSE(verify_password("password2", v));
        EXPECT_FALSE(verify_password("password1 ", v));
    }
    const std::string empty = create_password_hash("");
    EXPECT_TRUE(verify_password("", empty));
    EXPECT_FALSE(verify_password(" ", empty));
}

// Both sides get the same UTF-8 password, 16-byte salt and parameters with a 32-byte output, so
// the whole PHC text must match character for character.
TEST(VerifierTest, OursMatchesTheArgon2Tool) {
    const std::string salt = "saltsaltsaltsalt";
    EXPECT_EQ(create_password_hash_with_salt("口令 password", bytes_of(salt)),
              argon2_cli("口令 password", salt, "-id -t 2 -k 19456 -p 1 -l 32"));
}

// The tool's strings vary the variant, passes, memory, lanes, hash length (16 to 64 bytes) and
// version (-v 10), so verification must take every parameter from the string.
TEST(VerifierTest, VerifiesWhatTheArgon2ToolMakes) {
    struct Case {
        std::string options;
    };
    for (const std::string options :
         {"-id -t 2 -k 19456 -p 1 -l 32", "-i -t 3 -k 4096 -p 2 -l 24", "-d -t 1 -k 8192 -p 1 -l 16",
          "-id -t 2 -k 1024 -p 1 -l 32 -v 10", "-i -t 2 -k 1024 -p 1 -l 64 -v 10"}) {
        const std::string phc = argon2_cli("hunter22", "somesaltvalue", options);
        ASSERT_TRUE(phc.starts_with("$argon2")) << options << ": " << phc;
        EXPECT_TRUE(verify_password("hunter22", phc)) << phc;
        EXPECT_FALSE(verify_password("hunter23", phc)) << phc;
    }
}

// Without a v= field version 19 is assumed: the v19 string still verifies, while the v16 string,
// now read as version 19, gives a different hash.
TEST(VerifierTest, AbsentVersionMeansNineteen) {
    const std::string v19 = argon2_cli("hunter22", "somesaltvalue", "-id -t 2 -k 1024 -p 1 -l 32");
    const std::string v16 = argon2_cli("hunter22", "somesaltvalue", "-id -t 2 -k 1024 -p 1 -l 32 -v 10");
    auto strip = [](std::string s, const std::string& v) { return s.replace(s.find(v), v.size(), ""); };
    EXPECT_TRUE(verify_password("hunter22", strip(v19, "v=19$")));
    EXPECT_FALSE(verify_password("hunter22", strip(v16, "v=16$")));
}

// These parse but cannot match: an unknown variant, version 18, m=1, t=0, an extra q parameter, a
// five-character salt field or no hash field. All of them answer false rather than raise.
TEST(VerifierTest, MismatchesAnswerFalseWithoutError) {
    const std::string good = create_password_hash("hunter22");
    const std::string tail = good.substr(good.find("$m="));  // "$m=...$salt$hash"
    // salt_hash starts at the '$' after the parameter field, so altered parameters can be spliced
    // in front of the original salt and hash.
    const std::string salt_hash = tail.substr(tail.find('$', 1));
    for (const std::string& phc :
         {"$argon2x$v=19" + tail, "$argon2id$v=18" + tail, "$argon2id$v=19$m=1,t=2,p=1" + salt_hash,
          "$argon2id$v=19$m=19456,t=0,p=1" + salt_hash, "$argon2id$v=19$m=19456,t=2,p=1,q=4" + salt_hash,
          "$argon2id$v=19$m=19456,t=2,p=1$abcde$" + good.substr(good.rfind('$') + 1),
          good.substr(0, good.rfind('$'))}) {
        EXPECT_FALSE(verify_password("hunter22", phc)) << phc;
    }
}

// Unlike the previous test, these raise a Crypto error: no fields, an upper-case variant, a
// non-numeric version, an empty parameter, an extra field, or padding in the hash.
TEST(VerifierTest, TextThatIsNotAPhcStringIsAnError) {
    for (const char* bad :
         {"", "plain", "$", "$ARGON2ID$v=19", "$argon2id$v=x$m=1$c2FsdHNhbHQ$aGFzaGhhc2g",
          "$argon2id$v=19$m=1,,t=2$c2FsdHNhbHQ$aGFzaA", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaA$extra",
          "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaA="}) {
        EXPECT_TRUE(crypto_error([&] { verify_password("x", bad); }).starts_with("加密错误: 哈希解析失败: ")) << bad;
    }
}

TEST(KeyDerivationTest, DeterministicPerSaltAndRefusesShortSalt) {
    const SecretBytes s1 = bytes_of("0123456789abcdef"), s2 = bytes_of("0123456789abcdeF");
    EXPECT_EQ(derive_key("pw", s1), derive_key("pw", s1));
    EXPECT_FALSE(derive_key("pw", s1) == derive_key("pw", s2));
    EXPECT_EQ(derive_key("pw", s1).size(), 32u);
    // A five-byte salt is refused with the exact message shown, while 16-byte salts differing only
    // in one letter's case give different 32-byte keys.
    EXPECT_EQ(crypto_error([&] { derive_key("pw", bytes_of("short")); }), "加密错误: 密钥派生失败: Salt is too short");
}

class WrapTest : public ::testing::Test {
protected:
    SecretBytes kek = derive_key("master one", bytes_of("0123456789abcdef"));
    SecretBytes other = derive_key("master two", bytes_of("0123456789abcdef"));
    SecretBytes data_key = random_bytes(32);
};

// 96 characters are the Base64 of 72 bytes, which fits a 12-byte nonce, 44 bytes of ciphertext and
// a 16-byte tag; 44 is the padded Base64 length of a 32-byte key.
TEST_F(WrapTest, RoundTripWithFreshNonces) {
    const std::string a = encrypt_data_key(data_key, kek), b = encrypt_data_key(data_key, kek);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 96u);
    EXPECT_EQ(decrypt_data_key(a, kek), data_key);
    EXPECT_EQ(decrypt_data_key(b, kek), data_key);
}

TEST_F(WrapTest, FailureTexts) {
    const std::string wrapped = encrypt_data_key(data_key, kek);
    std::string flipped = wrapped;
    // Character 40 encodes part of decoded byte 30, inside the ciphertext, so the Base64 stays
    // valid and only authentication can catch the change.
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
    const SecretBytes nonce = random_bytes(12);
    struct Case {
        std::string text;
        std::string expected_prefix;
    };
    // "AAAA" decodes to only three bytes. The nonce plus "AAAA" is 15 bytes, long enough to try
    // decrypting but with no valid tag. The seal cases authenticate under kek, so the later stages
    // see the chosen plaintext.
    const std::vector<Case> cases = {
        {"", "加密错误: 加密数据格式错误"},
        {"AAAA", "加密错误: 加密数据格式错误"},
        {"not base64!", "加密错误: Base64 解码失败: "},
        {wrapped.substr(0, 95), "加密错误: Base64 解码失败: "},
        {flipped, "加密错误: 解密失败: "},
        {base64_encode(nonce.data(), nonce.size()) + "AAAA", "加密错误: 解密失败: "},
        {seal(kek, nonce, bytes_of("\xff\xfe not utf-8")), "加密错误: UTF-8 解码失败: "},
        {seal(kek, nonce, bytes_of("not base64 at all")), "加密错误: 数据密钥解码失败: "},
        {seal(kek, nonce, bytes_of("AAAAAAAAAAAAAAAAAAAAAA==")), "加密错误: 数据密钥长度错误"},
    };
    for (const Case& c : cases) {
        const std::string text = crypto_error([&] { decrypt_data_key(c.text, kek); });
        EXPECT_TRUE(text.starts_with(c.expected_prefix)) << c.text << " → " << text;
        // A prefix without a trailing ": " has no detail after it, so the whole text must equal
        // it.
        if (!c.expected_prefix.ends_with(": ")) {
            EXPECT_EQ(text, c.expected_prefix);
        }
    }
    EXPECT_TRUE(crypto_error([&] { decrypt_data_key(wrapped, other); }).starts_with("加密错误: 解密失败: "));
}

// Wrapping accepts the 16-byte key; only the length check after unwrapping rejects it.
TEST_F(WrapTest, SixteenByteKeyIsRefusedOnUnwrap) {
    const SecretBytes short_key = random_bytes(16);
    EXPECT_EQ(crypto_error([&] { decrypt_data_key(encrypt_data_key(short_key, kek), kek); }),
              "加密错误: 数据密钥长度错误");
}

// NIST GCM test case 14 (zero key, zero IV, 16 zero bytes): the published ciphertext
// and tag authenticate, so unwrapping gets past decryption to the Base64 step.
TEST_F(WrapTest, NistVectorAuthenticates) {
    const SecretBytes zero_key(32);
    const SecretBytes layout =
        hex("000000000000000000000000"
            "cea7403d4d606b6e074ec5d3baf39d18"
            "d0d1c8a799996bf0265b98b5d48ab919");
    const std::string text = base64_encode(layout.data(), layout.size());
    EXPECT_TRUE(crypto_error([&] { decrypt_data_key(text, zero_key); }).starts_with("加密错误: 数据密钥解码失败: "));
    SecretBytes tampered = layout;
    // Flipping one bit of the last tag byte turns the same text into an authentication failure.
    tampered.data()[tampered.size() - 1] ^= 1;
    const std::string bad = base64_encode(tampered.data(), tampered.size());
    EXPECT_TRUE(crypto_error([&] { decrypt_data_key(bad, zero_key); }).starts_with("加密错误: 解密失败: "));
}

}  // namespace
}  // namespace kestrova::test
