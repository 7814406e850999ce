#include "lib/message_json.hpp"

#include <vector>

#include "crypto/secret.hpp"

namespace kestrova {

bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

void wipe_strings(nlohmann::json& value) noexcept {
    try {
        std::vector<nlohmann::json*> pending{&value};
        while (!pending.empty()) {
            nlohmann::json* v = pending.back();
            pending.pop_back();
            if (v->is_string()) {
                wipe(v->get_ref<std::string&>());
            } else if (v->is_structured()) {
                for (nlohmann::json& child : *v) pending.push_back(&child);
            }
        }
    } catch (...) {
        // Out of memory for the work list: what is left is cleared as its blocks are
        // freed (see clearing_allocator.cpp).
    }
}

}  // namespace kestrova
