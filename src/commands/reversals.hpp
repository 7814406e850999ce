// Corrections (冲销) and retired products (停用). Each command needs the unlocked
// state.
#pragma once

#include <vector>

#include "commands/app_state.hpp"
#include "models/reversal_models.hpp"

namespace kestrova {

// Reverses one movement of `kind` (Database::reverse_movement) with the trimmed
// reason; a reason that is empty once trimmed is refused (AppError::Reversal) before
// anything is read. Answers the stored reversal.
Reversal reverse_movement(AppState& state, MovementKind kind, const ReversalRequest& request);
// Every reversal, newest first.
std::vector<Reversal> get_reversals(AppState& state);
// Retires or restores a product; an unknown id throws AppError::NotFound, as
// update_product does.
void set_product_retired(AppState& state, const RetirementRequest& request);

}  // namespace kestrova
