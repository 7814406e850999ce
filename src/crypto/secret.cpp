/*
 * Implements the wiping containers: SecretBytes overwrites its bytes with OPENSSL_cleanse before
 * assignment, move, clear or destruction gives them up, and compares them with CRYPTO_memcmp,
 * whose time does not depend on where they differ. random_bytes fills a SecretBytes from
 * RAND_bytes and turns a failure into AppError::crypto carrying OpenSSL's error text.
 */
#include "crypto/secret.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "errors/errors.hpp"

namespace kestrova {

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        // Wiping first keeps the old secret from surviving in storage that the assignment frees or
        // reuses.
        clear();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        other.clear();
    }
    return *this;
}

void SecretBytes::clear() noexcept {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

bool SecretBytes::operator==(const SecretBytes& other) const {
    return size() == other.size() && CRYPTO_memcmp(data(), other.data(), size()) == 0;
}

SecretString::SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) {
    wipe(other.text_);
}

SecretString::~SecretString() {
    wipe(text_);
}

SecretBytes random_bytes(std::size_t size) {
    SecretBytes out(size);
    if (size > 0 && RAND_bytes(out.data(), static_cast<int>(size)) != 1) {
        char buf[256];
        ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
        throw AppError::crypto(std::string("随机数生成失败: ") + buf);
    }
    return out;
}

std::string new_uuid_v4() {
    SecretBytes b = random_bytes(16);
    // Sets the version nibble of byte 6 to 4 and the top two bits of byte 8 to binary 10, the UUID
    // variant marker.
    b.data()[6] = static_cast<std::uint8_t>((b.data()[6] & 0x0f) | 0x40);
    b.data()[8] = static_cast<std::uint8_t>((b.data()[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // hyphens make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(hex[b.data()[i] >> 4]);
        s.push_back(hex[b.data()[i] & 0x0f]);
    }
    return s;
}

}  // namespace kestrova
