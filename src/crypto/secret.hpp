// Owning containers for key material that wipe their bytes when dropped, and the
// operating system's cryptographically secure random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/wipe.hpp"

namespace kestrova {

// Bytes that are overwritten with zeros (OPENSSL_cleanse) when destroyed, cleared
// or moved from. Copying makes a second wiped-on-drop copy.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    SecretBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    SecretBytes(const SecretBytes&) = default;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes() { clear(); }

    void clear() noexcept;
    std::uint8_t* data() noexcept { return bytes_.data(); }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool operator==(const SecretBytes& other) const;

private:
    std::vector<std::uint8_t> bytes_;
};

// Text (a password, a Base64 form of a key) that is wiped when dropped.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string text) : text_(std::move(text)) {}
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(SecretString&&) = delete;
    ~SecretString();

    std::string_view view() const noexcept { return text_; }
    std::string& str() noexcept { return text_; }

private:
    std::string text_;
};

// `size` bytes from the operating system's CSPRNG. Throws AppError::Crypto on failure.
SecretBytes random_bytes(std::size_t size);

// A random UUID version 4 in hyphenated lower-case form (36 characters).
std::string new_uuid_v4();

}  // namespace kestrova
