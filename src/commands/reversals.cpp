/*
 * Commands that reverse a movement, list the reversals and retire a product. Each calls
 * get_data_key before touching the database. reverse_movement trims the reason itself, refuses an
 * empty one, and hands the database a fresh UUID and the current clock time as text.
 */
#include "commands/reversals.hpp"

#include "commands/commands.hpp"
#include "crypto/secret.hpp"
#include "errors/errors.hpp"
#include "models/format.hpp"
#include "util/clock.hpp"

namespace kestrova {

namespace {

// `text` without the white space (ASCII and the ideographic space U+3000) around it.
std::string trimmed(const std::string& text) {
    constexpr std::string_view kIdeographicSpace = "\xe3\x80\x80";
    std::string_view t = text;
    // Repeats until a pass removes nothing, because ASCII and ideographic spaces may alternate,
    // such as a space, then U+3000, then another space.
    for (bool changed = true; changed;) {
        changed = false;
        while (!t.empty() && std::string_view(" \t\r\n\f\v").find(t.front()) != std::string_view::npos)
            t.remove_prefix(1), changed = true;
        while (!t.empty() && std::string_view(" \t\r\n\f\v").find(t.back()) != std::string_view::npos)
            t.remove_suffix(1), changed = true;
        if (t.starts_with(kIdeographicSpace)) t.remove_prefix(kIdeographicSpace.size()), changed = true;
        if (t.ends_with(kIdeographicSpace)) t.remove_suffix(kIdeographicSpace.size()), changed = true;
    }
    return std::string(t);
}

}  // namespace

Reversal reverse_movement(AppState& state, MovementKind kind, const ReversalRequest& request) {
    get_data_key(state);
    // Only this trimmed copy reaches the database; the caller's request stays unchanged.
    ReversalRequest r{request.movement_id, trimmed(request.reason)};
    if (r.reason.empty()) throw AppError::reversal("请填写冲销原因");
    return state.db.reverse_movement(kind, new_uuid_v4(), r, utc_time_text(state.clock()));
}

std::vector<Reversal> get_reversals(AppState& state) {
    get_data_key(state);
    return state.db.get_reversals();
}

void set_product_retired(AppState& state, const RetirementRequest& request) {
    get_data_key(state);
    // A count of zero from the database means that no product had this id.
    if (state.db.set_product_retired(request) == 0) throw AppError::not_found(request.id);
}

}  // namespace kestrova
