// Overwriting memory that held a secret, in a way the compiler may not leave out.
#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

// Overwrites the bytes of `text` with zeros (its whole capacity).
void wipe(std::string& text) noexcept;
// Overwrites `size` bytes at `data` with zeros.
void wipe_memory(void* data, std::size_t size) noexcept;

}  // namespace kestrova
