// AppState: the one backend state object handed to every command.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "commands/task.hpp"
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
    // The long task the page is stepping through, if any (see task.hpp).
    std::unique_ptr<Task> task;
};

}  // namespace kestrova
