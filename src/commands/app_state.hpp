// AppState: the one backend state object handed to every command.
#pragma once

#include <mutex>
#include <optional>

#include "crypto/secret.hpp"
#include "db/database.hpp"

namespace kestrova {

struct AppState {
    explicit AppState(Database database) : db(std::move(database)) {}

    Database db;
    // Present exactly while the application is unlocked. Guarded by data_key_mutex;
    // when both locks are needed, this one is taken first.
    std::optional<SecretBytes> data_key;
    std::mutex data_key_mutex;
};

}  // namespace kestrova
