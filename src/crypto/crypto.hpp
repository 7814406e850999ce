// The master password's cryptography: the Argon2id verifier (PHC string), the
// key-encryption key derivation, and AES-256-GCM wrapping of the 32-byte data key.
// Stateless; every failure is thrown as AppError::Crypto with the texts below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret.hpp"

namespace kestrova::crypto {

inline constexpr std::uint32_t kMemoryKib = 19456;
inline constexpr std::uint32_t kTimeCost = 2;
inline constexpr std::uint32_t kParallelism = 1;
inline constexpr std::size_t kKeyLength = 32;
inline constexpr std::size_t kSaltLength = 16;

// The most a stored verifier may ask of one derivation: 1 GiB, 64 passes, 16 lanes.
// Past these a stored string could freeze `unlock` for hours or exhaust memory.
inline constexpr std::uint32_t kMaxMemoryKib = 1024 * 1024;
inline constexpr std::uint32_t kMaxTimeCost = 64;
inline constexpr std::uint32_t kMaxParallelism = 16;

// --- Base64 ---------------------------------------------------------------------
// Standard alphabet with "=" padding (RFC 4648).
std::string base64_encode(const std::uint8_t* data, std::size_t size);
// The unpadded form used inside PHC strings.
std::string base64_encode_unpadded(const std::uint8_t* data, std::size_t size);
// Strict decoders: standard alphabet only, no white space, canonical padding (the
// padded decoder requires it, the unpadded one refuses it) and zero trailing bits.
// On failure they return none and put a description into `error`.
std::optional<SecretBytes> base64_decode(std::string_view text, std::string* error = nullptr);
std::optional<SecretBytes> base64_decode_unpadded(std::string_view text, std::string* error = nullptr);

// --- Verifier -------------------------------------------------------------------
// A 97-character PHC string "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>" with a
// fresh 16-byte salt. Throws "密码哈希失败: …".
std::string create_password_hash(std::string_view password);
// The same with a given salt (at least 8 bytes); for checking against other tools.
std::string create_password_hash_with_salt(std::string_view password, const SecretBytes& salt);

// True when `password` matches `phc`, computed with the algorithm, version, m, t, p,
// salt and hash length that the string names. Throws "哈希解析失败: …" when the text
// is not a PHC string at all, and "主密码验证参数超出允许范围: …" (without deriving
// anything) when m, t or p is past the kMax bounds above; every other mismatch
// answers false.
bool verify_password(std::string_view password, std::string_view phc);

// --- Key encryption -------------------------------------------------------------
// The 32-byte Argon2id output of `password` over `salt`. Throws "密钥派生失败: …".
SecretBytes derive_key(std::string_view password, const SecretBytes& salt);

// Wraps the data key: Base64 of nonce(12) ‖ AES-256-GCM(Base64(data key)) ‖ tag(16),
// 96 characters.
std::string encrypt_data_key(const SecretBytes& data_key, const SecretBytes& kek);
// Unwraps it; throws one of the texts listed at the definition.
SecretBytes decrypt_data_key(std::string_view wrapped, const SecretBytes& kek);

}  // namespace kestrova::crypto
