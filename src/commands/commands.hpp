// The command handlers. Each takes the shared AppState and at most one decoded
// argument, and returns its result or throws AppError. The commands that need the
// unlocked state call get_data_key first and touch nothing while locked.
#pragma once

#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "models/models.hpp"

namespace kestrova {

// A copy of the data key, or AppError::AppLocked while the application is locked.
SecretBytes get_data_key(AppState& state);

// Master password and unlock state
bool check_has_master_password(AppState& state);
void setup_master_password(AppState& state, const SecretString& password);
void unlock(AppState& state, const SecretString& password);
void lock(AppState& state);
bool is_unlocked(AppState& state);
// Whether `password` is the master password, asked while unlocked before a grave step (the
// wipe); throws app_locked when locked. The data key is left as it is.
bool verify_master_password(AppState& state, const SecretString& password);

// Products
Product create_product(AppState& state, const CreateProductRequest& request);
std::vector<Product> get_products(AppState& state);
void update_product(AppState& state, const UpdateProductRequest& request);
// The product with `id` as get_products lists it; an unknown id throws not_found as
// update_product does.
Product get_product(AppState& state, const std::string& id);
void delete_product(AppState& state, const std::string& id);

// Suppliers and customers
Party create_party(AppState& state, PartyKind kind, const CreatePartyRequest& request);
std::vector<Party> get_parties(AppState& state, PartyKind kind);
void update_party(AppState& state, PartyKind kind, const Party& party);
void delete_party(AppState& state, PartyKind kind, const std::string& id);

// Stock movements
Movement create_movement(AppState& state, MovementKind kind, const CreateMovementRequest& request);
std::vector<Movement> get_movements(AppState& state, MovementKind kind);

DashboardStats get_dashboard(AppState& state);

AppSettings get_settings(AppState& state);
void save_settings(AppState& state, const AppSettings& settings);

std::string export_data(AppState& state);
void wipe_all_data(AppState& state);

}  // namespace kestrova
