// libFuzzer target over the message entry point, answer_message, exactly as the
// window and kestrova-cmd call it, on a real database file that is set up and
// unlocked. Every input must get one answer: a JSON object with "ok" or with an
// "error" string. Anything else aborts, as does every sanitizer finding.
//
// To keep the run fast and the state useful: the stored verifier is swapped for a
// cheap one of the same password (wrong guesses cost microseconds, not 40 ms), the
// unlock state and the master key are put back after an input locks or wipes, and
// the rows are reset to a small seeded book every few thousand inputs.
#include <argon2.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/app_state.hpp"
#include "crypto/crypto.hpp"
#include "lib/command_message.hpp"
#include "models/models.hpp"

namespace {

using kestrova::Json;

constexpr const char* kPassword = "fuzz password";
constexpr int kResetEvery = 4000;

constexpr const char* kSeedRows = R"sql(
DELETE FROM stock_out; DELETE FROM stock_in; DELETE FROM customers; DELETE FROM suppliers;
DELETE FROM products; DELETE FROM settings;
INSERT INTO products (id, name, category, unit, buy_price, sell_price, stock, min_stock, notes)
VALUES ('p1', '螺丝', '五金', '个', 0.5, 1.5, 100, 10, ''),
       ('p2', 'Bolt "M8"', '', 'box', 2.25, 4, 3, 5, 'low\nstock');
INSERT INTO suppliers (id, name, contact, phone, address, notes) VALUES ('s1', '五金行', '王', '123', '路', '');
INSERT INTO customers (id, name, contact, phone, address, notes) VALUES ('c1', '客户', '', '', '', '');
INSERT INTO stock_in (id, product_id, supplier_id, quantity, unit_price, total_amount, notes)
VALUES ('i1', 'p1', 's1', 10, 0.5, 5, '');
INSERT INTO stock_out (id, product_id, customer_id, quantity, unit_price, total_amount, notes)
VALUES ('o1', 'p2', 'c1', 1, 4, 4, '');
)sql";

class Fixture {
public:
    Fixture() {
        const std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        dir_ = base / ("kestrova-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        state_ = std::make_unique<kestrova::AppState>(kestrova::Database::open((dir_ / "tarnwick.db").string()));
        Json args = {{"password", kPassword}};
        if (!kestrova::dispatch(*state_, "setup_master_password", args).ok) std::abort();

        // The same password under the smallest Argon2id cost the library accepts.
        const kestrova::MasterKeyInfo info = state_->db.get_master_key_info();
        char encoded[256];
        const std::string salt = "fuzzsaltfuzzsalt";
        if (argon2id_hash_encoded(1, 8, 1, kPassword, std::strlen(kPassword), salt.data(), salt.size(), 32, encoded,
                                  sizeof encoded) != ARGON2_OK)
            std::abort();
        master_ = {info.salt, encoded, info.encrypted_data_key};
        key_ = *state_->data_key;
        reset();
    }

    ~Fixture() {
        state_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string answer(std::string_view message) {
        return kestrova::answer_message(
            message, [this](std::string_view name, Json& args) { return kestrova::dispatch(*state_, name, args); });
    }

    // Puts the key and the master password back when an input dropped them, and the
    // seeded rows every kResetEvery inputs.
    void after_input() {
        if (++inputs_ % kResetEvery == 0) reset();
        if (!state_->data_key || !state_->db.has_master_password() ||
            state_->db.get_master_key_info().verifier != master_.verifier)
            restore_key();
    }

private:
    void reset() {
        state_->db.execute_batch(kSeedRows);
        restore_key();
    }

    void restore_key() {
        state_->db.save_master_key(master_.salt, master_.verifier, master_.encrypted_data_key);
        state_->data_key = key_;
    }

    std::filesystem::path dir_;
    std::unique_ptr<kestrova::AppState> state_;
    kestrova::MasterKeyInfo master_;
    kestrova::SecretBytes key_;
    long inputs_ = 0;
};

// The envelope's own contract: one object, {"ok": any} or {"error": string}.
void check_envelope(const std::string& reply) {
    const Json envelope = Json::parse(reply, nullptr, /*allow_exceptions=*/false);
    if (!envelope.is_object() || envelope.size() != 1) std::abort();
    if (envelope.contains("error")) {
        if (!envelope["error"].is_string()) std::abort();
    } else if (!envelope.contains("ok")) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::string reply = fixture.answer(std::string_view(reinterpret_cast<const char*>(data), size));
    check_envelope(reply);
    fixture.after_input();
    return 0;
}
