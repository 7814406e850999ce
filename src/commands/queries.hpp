// The paged list queries of the page. Each needs the unlocked state, like the list
// commands it pages.
#pragma once

#include "commands/app_state.hpp"
#include "models/queries.hpp"

namespace kestrova {

ProductPage query_products(AppState& state, const ProductQuery& query);
PartyPage query_parties(AppState& state, PartyKind kind, const PartyQuery& query);
MovementPage query_movements(AppState& state, MovementKind kind, const MovementQuery& query);

}  // namespace kestrova
