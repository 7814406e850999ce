/*
 * Implements the command handlers over AppState: setup, unlock and lock, which manage the
 * in-memory data key, and the product, party, movement, dashboard, settings, export and wipe
 * commands, which pass through to Database. The data key lives in AppState::data_key and is read
 * or changed only under data_key_mutex. The data commands call get_data_key first so they throw
 * while locked; most use only that check and discard the copy. The settings commands do not check
 * the lock.
 */
#include "commands/commands.hpp"

#include <cmath>

#include "commands/backup.hpp"
#include "crypto/crypto.hpp"
#include "errors/errors.hpp"
#include "models/format.hpp"

namespace kestrova {

namespace {

// Counted in UTF-8 characters by utf8_length, not in bytes.
constexpr std::size_t kMinPasswordChars = 6;
constexpr const char* kSettingsKey = "app_settings";

// Counts every byte that is not a continuation byte (10xxxxxx), which gives the code point count
// for valid UTF-8. Example: a two-character Chinese string of 6 bytes counts as 2.
std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

void store_data_key(AppState& state, SecretBytes key) {
    std::lock_guard guard(state.data_key_mutex);
    state.data_key = std::move(key);
}

}  // namespace

// Returns a copy made under the mutex, so the caller can keep using the key after the lock is
// released.
SecretBytes get_data_key(AppState& state) {
    std::lock_guard guard(state.data_key_mutex);
    if (!state.data_key) throw AppError::app_locked();
    return *state.data_key;
}

// --- Master password and unlock state ------------------------------------------------

bool check_has_master_password(AppState& state) {
    return state.db.has_master_password();
}

// The length check comes before the existing-password check. The function then makes a random
// salt, a password verifier, and a key-encryption key derived from the password and salt, and
// stores a fresh random data key wrapped under that key.
void setup_master_password(AppState& state, const SecretString& password) {
    if (utf8_length(password.view()) < kMinPasswordChars) throw AppError::crypto("主密码至少需要 6 个字符");
    if (state.db.has_master_password()) throw AppError::crypto("主密码已设置，不能重复设置");

    const SecretBytes salt = random_bytes(crypto::kSaltLength);
    const std::string salt_text = crypto::base64_encode(salt.data(), salt.size());
    const std::string verifier = crypto::create_password_hash(password.view());
    const SecretBytes kek = crypto::derive_key(password.view(), salt);
    SecretBytes data_key = random_bytes(crypto::kKeyLength);
    const std::string wrapped = crypto::encrypt_data_key(data_key, kek);
    // Saved before the key is held in memory, so a failed save leaves the application locked with
    // nothing stored.
    state.db.save_master_key(salt_text, verifier, wrapped);
    store_data_key(state, std::move(data_key));
}

void unlock(AppState& state, const SecretString& password) {
    const MasterKeyInfo info = state.db.get_master_key_info();
    // The verifier is checked before any key work, so a wrong password throws
    // master_password_wrong without touching the salt or the wrapped key.
    if (!crypto::verify_password(password.view(), info.verifier)) throw AppError::master_password_wrong();
    std::string error;
    const auto salt = crypto::base64_decode(info.salt, &error);
    if (!salt) throw AppError::crypto("盐值解码失败: " + error);
    const SecretBytes kek = crypto::derive_key(password.view(), *salt);
    store_data_key(state, crypto::decrypt_data_key(info.encrypted_data_key, kek));
    // Unlocking also takes the day's backup; that call never throws, so a failed backup does not
    // undo the unlock.
    take_daily_backup(state, state.clock());
}

void lock(AppState& state) {
    std::lock_guard guard(state.data_key_mutex);
    state.data_key.reset();
}

bool is_unlocked(AppState& state) {
    std::lock_guard guard(state.data_key_mutex);
    return state.data_key.has_value();
}

bool verify_master_password(AppState& state, const SecretString& password) {
    get_data_key(state);
    return crypto::verify_password(password.view(), state.db.get_master_key_info().verifier);
}

// --- Products --------------------------------------------------------------------

Product create_product(AppState& state, const CreateProductRequest& r) {
    get_data_key(state);
    const std::string id = new_uuid_v4();
    // The insert returns the stored timestamp, which is used as both the creation time and the
    // update time of the returned product.
    const std::string now = state.db.insert_product(id, r);
    return Product{id, r.name, r.category, r.unit, r.buy_price, r.sell_price, r.stock, r.min_stock, r.notes, now, now};
}

std::vector<Product> get_products(AppState& state) {
    get_data_key(state);
    return state.db.get_all_products();
}

void update_product(AppState& state, const UpdateProductRequest& r) {
    get_data_key(state);
    // Zero rows changed means no product has that id.
    if (state.db.update_product(r) == 0) throw AppError::not_found(r.id);
}

Product get_product(AppState& state, const std::string& id) {
    get_data_key(state);
    std::optional<Product> product = state.db.get_product(id);
    if (!product) throw AppError::not_found(id);
    return std::move(*product);
}

void delete_product(AppState& state, const std::string& id) {
    get_data_key(state);
    state.db.delete_product(id);
}

// --- Suppliers and customers ---------------------------------------------------------

Party create_party(AppState& state, PartyKind kind, const CreatePartyRequest& r) {
    get_data_key(state);
    const std::string id = new_uuid_v4();
    const std::string now = state.db.insert_party(kind, id, r);
    return Party{id, r.name, r.contact, r.phone, r.address, r.notes, now};
}

std::vector<Party> get_parties(AppState& state, PartyKind kind) {
    get_data_key(state);
    return state.db.get_all_parties(kind);
}

void update_party(AppState& state, PartyKind kind, const Party& party) {
    get_data_key(state);
    state.db.update_party(kind, party);
}

void delete_party(AppState& state, PartyKind kind, const std::string& id) {
    get_data_key(state);
    state.db.delete_party(kind, id);
}

// --- Stock movements -------------------------------------------------------------

Movement create_movement(AppState& state, MovementKind kind, const CreateMovementRequest& r) {
    get_data_key(state);
    const std::string id = new_uuid_v4();
    // The total is computed here and refused when it is not finite. Example: quantity 1e200 times
    // price 1e200 overflows to infinity and throws before anything is recorded.
    const double total = r.quantity * r.unit_price;
    if (!std::isfinite(total))
        throw AppError::serialize("数值超出范围: 总金额 " + format_short_number(r.quantity) + " × " +
                                  format_short_number(r.unit_price) + " 不是有限数");
    MovementNames names = state.db.record_movement(kind, id, r, total);
    return Movement{id,
                    r.product_id,
                    std::move(names.product_name),
                    r.party_id,
                    std::move(names.party_name),
                    r.quantity,
                    r.unit_price,
                    total,
                    r.notes,
                    std::move(names.created_at)};
}

std::vector<Movement> get_movements(AppState& state, MovementKind kind) {
    get_data_key(state);
    return state.db.get_all_movements(kind);
}

// --- Dashboard -------------------------------------------------------------------

DashboardStats get_dashboard(AppState& state) {
    get_data_key(state);
    // Each recent list holds at most the 5 latest movements of its kind.
    constexpr std::int64_t kRecent = 5;
    DashboardStats d;
    d.product_count = state.db.get_product_count();
    d.supplier_count = state.db.get_supplier_count();
    d.customer_count = state.db.get_customer_count();
    d.total_stock_value = state.db.get_total_stock_value();
    if (!std::isfinite(d.total_stock_value)) throw AppError::serialize("数值超出范围: 库存总值不是有限数");
    d.low_stock_count = state.db.get_low_stock_count();
    d.recent_stock_in = state.db.get_all_movements(MovementKind::In, kRecent);
    d.recent_stock_out = state.db.get_all_movements(MovementKind::Out, kRecent);
    return d;
}

// --- Settings --------------------------------------------------------------------

AppSettings get_settings(AppState& state) {
    // There is no lock check here, so settings can be read while locked; a missing entry gives the
    // default settings.
    const auto stored = state.db.get_setting(kSettingsKey);
    if (!stored) return AppSettings{};
    try {
        // JSON syntax errors and decode errors alike are turned into serialize errors.
        return decode_settings(Json::parse(*stored));
    } catch (const Json::exception& e) {
        throw AppError::serialize(e.what());
    } catch (const DecodeError& e) {
        throw AppError::serialize(e.what());
    }
}

void save_settings(AppState& state, const AppSettings& settings) {
    std::string text;
    write_json(text, settings);
    state.db.set_setting(kSettingsKey, text);
}

// --- Export and wipe ---------------------------------------------------------------

std::string export_data(AppState& state) {
    get_data_key(state);
    return state.db.export_all_json();
}

void wipe_all_data(AppState& state) {
    get_data_key(state);
    // get_data_key has already released the mutex, so taking it here does not deadlock; holding it
    // across the wipe keeps other threads from changing the key in the meantime.
    std::lock_guard guard(state.data_key_mutex);
    // The key goes only once the rows are gone: a failed wipe leaves everything as it was.
    state.db.wipe_all_data();
    state.data_key.reset();
}

}  // namespace kestrova
