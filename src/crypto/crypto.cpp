/*
 * Implements strict Base64, the Argon2 password verifier in PHC string form, key derivation and
 * AES-256-GCM wrapping of the data key. One encoder serves both the padded and the unpadded Base64
 * forms. Both decoders share decode_symbols once the padding is handled. Hashes are written as PHC
 * strings and read back by PhcReader, whose readers consume the fields in order. verify_password
 * maps the parsed algorithm, version and parameters onto argon2_hash and compares the result in
 * constant time. The data key is Base64-encoded before encryption and decoded again after
 * decryption.
 */
#include "crypto/crypto.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "errors/errors.hpp"
#include "util/text.hpp"

namespace kestrova::crypto {

namespace {

// A symbol's index in this string is its 6-bit value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

// The inverse of kAlphabet. It answers -1 for anything else, including '=' and white space, which
// is how the decoders reject them.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string encode(const std::uint8_t* data, std::size_t size, bool pad) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group turns three bytes into 24 bits, read out from the top as four 6-bit symbols.
    for (; i + 3 <= size; i += 3) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    const std::size_t rest = size - i;
    // One leftover byte gives two symbols and two give three. A 4-byte input gives four symbols
    // for its first three bytes, then two more and "==", for 8 characters.
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (rest == 2) v |= std::uint32_t{data[i + 1]} << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        if (rest == 2) out.push_back(kAlphabet[(v >> 6) & 63]);
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::optional<SecretBytes> fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

// Decodes `text` whose padding (if any) has already been checked and removed.
std::optional<SecretBytes> decode_symbols(std::string_view text, std::string* error) {
    // A lone symbol in the last group carries only 6 bits, less than a byte, so a length of 1 mod
    // 4 can never decode.
    if (text.size() % 4 == 1) return fail(error, "Invalid input length");
    // The exact output size. Six symbols give 6 / 4 * 3 = 3, plus 6 % 4 - 1 = 1, so 4 bytes, which
    // is 36 bits with 4 bits left over.
    SecretBytes out(text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1));
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t o = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = base64_value(text[i]);
        if (v < 0)
            return fail(error, "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) + ", offset " +
                                   std::to_string(i) + ".");
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // A byte is written whenever 8 or more bits are pending. Older bits may shift out of acc's
        // 32 bits, but only the low bits + 8 are ever read.
        if (bits >= 8) {
            bits -= 8;
            out.data()[o++] = static_cast<std::uint8_t>((acc >> bits) & 0xff);
        }
    }
    // The 2 or 4 leftover bits must be zero. This keeps the encoding canonical, so a different
    // last symbol that would give the same bytes is refused.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
        return fail(error, "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text.back())) +
                               ", offset " + std::to_string(text.size() - 1) + ".");
    return out;
}

std::string openssl_error(const char* fallback) {
    // Takes the oldest queued error and then clears the queue, so stale errors do not show up in a
    // later message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_cipher_ctx() {
    return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
}

// Raw Argon2 output; on failure returns the library's description.
std::optional<std::string> argon2_raw(argon2_type type, std::uint32_t version, std::uint32_t m, std::uint32_t t,
                                      std::uint32_t p, std::string_view password, const SecretBytes& salt,
                                      std::uint8_t* out, std::size_t out_len) {
    // No secret and no associated data are passed, and the raw hash is written straight into
    // `out`.
    const int rc = argon2_hash(t, m, p, password.data(), password.size(), salt.data(), salt.size(), out, out_len,
                               nullptr, 0, type, static_cast<argon2_version>(version));
    if (rc != ARGON2_OK) return std::string(argon2_error_message(rc));
    return std::nullopt;
}

// --- PHC string ------------------------------------------------------------------

struct PhcString {
    std::string algorithm;
    // Absent fields stay empty. The salt is kept as its Base64 text and decoded later, while the
    // hash is already decoded.
    std::optional<std::string> version;
    std::vector<std::pair<std::string, std::string>> params;
    std::optional<std::string> salt;
    std::optional<SecretBytes> hash;
};

bool all_of(std::string_view s, bool (*pred)(char)) {
    return std::ranges::all_of(s, pred);
}
bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
bool value_char(char c) {
    return base64_value(c) >= 0 || c == '.' || c == '-';
}
bool b64_char(char c) {
    return base64_value(c) >= 0;
}
bool digit_char(char c) {
    return c >= '0' && c <= '9';
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop runs one past the end so the last part is pushed. An empty input yields one empty
    // part, and adjacent separators yield empty parts.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

[[noreturn]] void phc_error(const std::string& what) {
    throw AppError::crypto("哈希解析失败: " + what);
}

// Reads the `$`-separated fields of a PHC string in order; each reader takes its field
// when it is there and throws AppError::Crypto when the field is malformed.
class PhcReader {
public:
    explicit PhcReader(std::string_view text) {
        if (text.empty()) phc_error("empty string");
        if (text.front() != '$') phc_error("missing leading `$`");
        // The leading `$` is dropped before splitting, so "$a$b" gives the fields a and b. split
        // never returns an empty vector, so fields_ always has at least one entry.
        fields_ = split(text.substr(1), '$');
    }

    std::string algorithm() {
        // Safe to index without a check, because this is always the first reader called and
        // fields_ is never empty.
        const std::string_view id = fields_[next_++];
        if (id.empty() || id.size() > 32 || !all_of(id, ident_char)) phc_error("invalid algorithm identifier");
        return std::string(id);
    }

    std::optional<std::string> version() {
        // The version is optional: a field that does not start with "v=" is left for the next
        // reader.
        if (!has_next() || !fields_[next_].starts_with("v=")) return std::nullopt;
        const std::string_view v = fields_[next_++].substr(2);
        if (v.empty() || !all_of(v, digit_char)) phc_error("invalid version");
        return std::string(v);
    }

    std::vector<std::pair<std::string, std::string>> params() {
        std::vector<std::pair<std::string, std::string>> out;
        // A field without '=' is taken as the salt, not as parameters, and the list stays empty.
        if (!has_next() || fields_[next_].find('=') == std::string_view::npos) return out;
        for (const std::string_view param : split(fields_[next_++], ',')) {
            auto [name, value] = read_param(param);
            // A repeated name, such as m appearing twice, makes the whole string invalid.
            if (std::ranges::find(out, name, &std::pair<std::string, std::string>::first) != out.end())
                phc_error("duplicate parameter");
            out.emplace_back(std::move(name), std::move(value));
        }
        return out;
    }

    std::optional<std::string> salt() {
        if (!has_next()) return std::nullopt;
        const std::string_view salt = fields_[next_++];
        // The salt must be 4 to 64 Base64 characters. It is kept as text here.
        if (salt.size() < 4 || salt.size() > 64 || !all_of(salt, b64_char)) phc_error("invalid salt");
        return std::string(salt);
    }

    std::optional<SecretBytes> hash() {
        if (!has_next()) return std::nullopt;
        std::string error;
        // Decoded strictly, so padding or nonzero trailing bits make the parse fail rather than
        // just the match.
        std::optional<SecretBytes> hash = base64_decode_unpadded(fields_[next_++], &error);
        if (!hash) phc_error("invalid hash: " + error);
        return hash;
    }

    void finish() const {
        // Any field left over after the hash makes the string malformed.
        if (has_next()) phc_error("too many fields");
    }

private:
    bool has_next() const { return next_ < fields_.size(); }

    static std::pair<std::string, std::string> read_param(std::string_view param) {
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos) phc_error("parameter without a value");
        const std::string_view name = param.substr(0, eq), value = param.substr(eq + 1);
        if (name.empty() || name.size() > 32 || !all_of(name, ident_char)) phc_error("invalid parameter name");
        if (value.empty() || value.size() > 64 || !all_of(value, value_char)) phc_error("invalid parameter value");
        return {std::string(name), std::string(value)};
    }

    std::vector<std::string_view> fields_;
    std::size_t next_ = 0;
};

// Parses the PHC string format; throws AppError::Crypto when `text` is not one.
PhcString parse_phc(std::string_view text) {
    // The readers are called in field order. Each advances next_ only when it takes its field, so
    // an absent optional field leaves the cursor for the next reader.
    PhcReader reader(text);
    PhcString phc;
    phc.algorithm = reader.algorithm();
    phc.version = reader.version();
    phc.params = reader.params();
    phc.salt = reader.salt();
    phc.hash = reader.hash();
    reader.finish();
    return phc;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Rejects trailing text and values past 32 bits. from_chars on an unsigned type also refuses a
    // sign and leading spaces, which value_char would otherwise let through.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
    return encode(data, size, true);
}

std::string base64_encode_unpadded(const std::uint8_t* data, std::size_t size) {
    return encode(data, size, false);
}

std::optional<SecretBytes> base64_decode(std::string_view text, std::string* error) {
    // Padded input always comes in whole groups of four characters.
    if (text.size() % 4 != 0) return fail(error, "Invalid input length");
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    const std::string_view body = text.substr(0, text.size() - pad);
    if (const std::size_t at = body.find('='); at != std::string_view::npos)
        return fail(error, "Invalid padding, offset " + std::to_string(at) + ".");
    return decode_symbols(body, error);
}

std::optional<SecretBytes> base64_decode_unpadded(std::string_view text, std::string* error) {
    if (const std::size_t at = text.find('='); at != std::string_view::npos)
        return fail(error, "Invalid padding, offset " + std::to_string(at) + ".");
    return decode_symbols(text, error);
}

std::string create_password_hash_with_salt(std::string_view password, const SecretBytes& salt) {
    // The raw hash sits in this stack buffer and is cleansed once it has been encoded.
    std::array<std::uint8_t, kKeyLength> out{};
    if (auto err = argon2_raw(Argon2_id, ARGON2_VERSION_13, kMemoryKib, kTimeCost, kParallelism, password, salt,
                              out.data(), out.size()))
        throw AppError::crypto("密码哈希失败: " + *err);
    // "v=19" is the decimal value of ARGON2_VERSION_13, which is 0x13.
    std::string phc = "$argon2id$v=19$m=" + std::to_string(kMemoryKib) + ",t=" + std::to_string(kTimeCost) +
                      ",p=" + std::to_string(kParallelism) + "$" + base64_encode_unpadded(salt.data(), salt.size()) +
                      "$" + base64_encode_unpadded(out.data(), out.size());
    OPENSSL_cleanse(out.data(), out.size());
    return phc;
}

std::string create_password_hash(std::string_view password) {
    return create_password_hash_with_salt(password, random_bytes(kSaltLength));
}

bool verify_password(std::string_view password, std::string_view phc_text) {
    const PhcString phc = parse_phc(phc_text);

    argon2_type type;
    // An algorithm other than these three answers false rather than throwing.
    if (phc.algorithm == "argon2id")
        type = Argon2_id;
    else if (phc.algorithm == "argon2i")
        type = Argon2_i;
    else if (phc.algorithm == "argon2d")
        type = Argon2_d;
    else
        return false;

    // A string without a version field is verified as version 1.3.
    std::uint32_t version = ARGON2_VERSION_13;
    if (phc.version) {
        const auto v = parse_u32(*phc.version);
        if (!v || (*v != ARGON2_VERSION_10 && *v != ARGON2_VERSION_13)) return false;
        version = *v;
    }

    // Parameters the string omits keep the defaults. Any name other than m, t or p answers false.
    std::uint32_t m = kMemoryKib, t = kTimeCost, p = kParallelism;
    for (const auto& [name, value] : phc.params) {
        const auto v = parse_u32(value);
        if (!v) return false;
        if (name == "m")
            m = *v;
        else if (name == "t")
            t = *v;
        else if (name == "p")
            p = *v;
        else
            return false;
    }

    // The limits are checked after the defaults are filled in and before any derivation, so an
    // oversized cost throws instead of running.
    if (m > kMaxMemoryKib || t > kMaxTimeCost || p > kMaxParallelism)
        throw AppError::crypto("主密码验证参数超出允许范围: m=" + std::to_string(m) + ", t=" + std::to_string(t) +
                               ", p=" + std::to_string(p) + " (上限 m=" + std::to_string(kMaxMemoryKib) +
                               ", t=" + std::to_string(kMaxTimeCost) + ", p=" + std::to_string(kMaxParallelism) + ")");

    if (!phc.salt || !phc.hash) return false;
    const auto salt = base64_decode_unpadded(*phc.salt);
    if (!salt) return false;

    const SecretBytes& expected = *phc.hash;
    // The output length follows the stored hash, so a hash of another length is recomputed at that
    // length.
    SecretBytes actual(expected.size());
    if (argon2_raw(type, version, m, t, p, password, *salt, actual.data(), actual.size())) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

SecretBytes derive_key(std::string_view password, const SecretBytes& salt) {
    SecretBytes key(kKeyLength);
    if (auto err = argon2_raw(Argon2_id, ARGON2_VERSION_13, kMemoryKib, kTimeCost, kParallelism, password, salt,
                              key.data(), key.size()))
        throw AppError::crypto("密钥派生失败: " + *err);
    return key;
}

std::string encrypt_data_key(const SecretBytes& data_key, const SecretBytes& kek) {
    // The key is encrypted as its Base64 text: 32 bytes become 44 characters, so `wrapped` is 12 +
    // 44 + 16 = 72 bytes, or 96 Base64 characters.
    SecretString plain(base64_encode(data_key.data(), data_key.size()));

    CipherCtx ctx = new_cipher_ctx();
    // The cipher is set up first without a key or nonce, so the 12-byte nonce length can be set
    // before they are given.
    if (!ctx || kek.size() != kKeyLength ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1)
        throw AppError::crypto("创建加密器失败: " + openssl_error("invalid key length"));

    const SecretBytes nonce = random_bytes(kNonceLength);
    std::vector<std::uint8_t> wrapped(kNonceLength + plain.view().size() + kTagLength);
    std::copy(nonce.data(), nonce.data() + kNonceLength, wrapped.begin());
    int len = 0, final_len = 0;
    std::uint8_t* cipher = wrapped.data() + kNonceLength;
    // The ciphertext follows the nonce, and the tag is written directly after the ciphertext's
    // final bytes.
    if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, kek.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const std::uint8_t*>(plain.view().data()),
                          static_cast<int>(plain.view().size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &final_len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, cipher + len + final_len) != 1)
        throw AppError::crypto("加密失败: " + openssl_error("encryption failed"));
    return base64_encode(wrapped.data(), wrapped.size());
}

// Failure texts: "Base64 解码失败: …", "加密数据格式错误", "创建解密器失败: …",
// "解密失败: …", "UTF-8 解码失败: …", "数据密钥解码失败: …", "数据密钥长度错误".
SecretBytes decrypt_data_key(std::string_view wrapped, const SecretBytes& kek) {
    std::string error;
    const auto bytes = base64_decode(wrapped, &error);
    if (!bytes) throw AppError::crypto("Base64 解码失败: " + error);
    // Shorter input cannot even hold the nonce; the tag is checked once the decryptor exists.
    if (bytes->size() < kNonceLength) throw AppError::crypto("加密数据格式错误");

    CipherCtx ctx = new_cipher_ctx();
    if (!ctx || kek.size() != kKeyLength ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1)
        throw AppError::crypto("创建解密器失败: " + openssl_error("invalid key length"));

    const std::size_t rest = bytes->size() - kNonceLength;
    // At least 12 + 16 bytes are needed, and cipher_len may be zero.
    if (rest < kTagLength) throw AppError::crypto("解密失败: ciphertext shorter than the authentication tag");
    const std::size_t cipher_len = rest - kTagLength;
    const std::uint8_t* nonce = bytes->data();
    const std::uint8_t* cipher = nonce + kNonceLength;
    SecretBytes plain(cipher_len);
    int len = 0, final_len = 0;
    // The tag is only read by EVP; OpenSSL's interface takes a non-const pointer.
    std::array<std::uint8_t, kTagLength> tag{};
    std::copy(cipher + cipher_len, cipher + cipher_len + kTagLength, tag.begin());
    if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, kek.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher, static_cast<int>(cipher_len)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &final_len) != 1)
        throw AppError::crypto("解密失败: " + openssl_error("authentication failed"));

    const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
    // The plaintext is checked as UTF-8 before the Base64 decoding.
    if (const auto at = find_invalid_utf8(text))
        throw AppError::crypto("UTF-8 解码失败: invalid utf-8 sequence from index " + std::to_string(*at));
    auto key = base64_decode(text, &error);
    if (!key) throw AppError::crypto("数据密钥解码失败: " + error);
    // Only a key of exactly kKeyLength bytes is accepted.
    if (key->size() != kKeyLength) throw AppError::crypto("数据密钥长度错误");
    return std::move(*key);
}

}  // namespace kestrova::crypto
