// Bounds and walks over the JSON of one command message that hold whatever the page
// or a script sends: nothing here recurses, so no message can exhaust the stack.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kestrova {

// The deepest nesting of arrays and objects a message may have; the whole message
// object counts as the first level.
inline constexpr std::size_t kMaxMessageDepth = 256;

// True when `text` opens more than `limit` arrays or objects inside one another.
// Brackets inside JSON strings are not counted. Reads `text` once, without recursion;
// meant to run before a parser is given the text.
bool nested_deeper_than(std::string_view text, std::size_t limit);

// Overwrites every string value held in `value`, at any depth (object keys are left
// as they are). Iterative.
void wipe_strings(nlohmann::json& value) noexcept;

// Wipes every string held in `value` when the scope ends, however it ends: a call's
// arguments may carry the master password.
class WipeStringsOnExit {
public:
    explicit WipeStringsOnExit(nlohmann::json& value) noexcept : value_(value) {}
    WipeStringsOnExit(const WipeStringsOnExit&) = delete;
    WipeStringsOnExit& operator=(const WipeStringsOnExit&) = delete;
    ~WipeStringsOnExit() { wipe_strings(value_); }

private:
    nlohmann::json& value_;
};

}  // namespace kestrova
