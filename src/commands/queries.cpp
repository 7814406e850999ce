/*
 * Runs the three paged list queries against the database. Each calls get_data_key first and drops
 * its result, so that call always comes before any database read.
 */
#include "commands/queries.hpp"

#include "commands/commands.hpp"

namespace kestrova {

ProductPage query_products(AppState& state, const ProductQuery& query) {
    get_data_key(state);
    return state.db.query_products(query);
}

PartyPage query_parties(AppState& state, PartyKind kind, const PartyQuery& query) {
    get_data_key(state);
    return state.db.query_parties(kind, query);
}

MovementPage query_movements(AppState& state, MovementKind kind, const MovementQuery& query) {
    get_data_key(state);
    return state.db.query_movements(kind, query);
}

}  // namespace kestrova
