#include "util/wipe.hpp"

#include <openssl/crypto.h>

namespace kestrova {

void wipe(std::string& text) noexcept {
    // Clear the whole buffer, including bytes past the current length.
    text.resize(text.capacity());
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void wipe_memory(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace kestrova
