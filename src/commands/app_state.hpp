// AppState: the one backend state object handed to every command.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "commands/task.hpp"
#include "crypto/secret.hpp"
#include "db/database.hpp"
#include "util/clock.hpp"

namespace kestrova {

struct AppState {
    // `clock` is where every command reads the time, the stored times included (it is
    // handed to the database too); tests pass one they set.
    explicit AppState(Database database, Clock clock_ = system_clock())
        : db(std::move(database)), clock(std::move(clock_)) {
        db.set_clock(clock);
    }

    Database db;
    Clock clock;
    // Present exactly while the application is unlocked. Guarded by data_key_mutex;
    // when both locks are needed, this one is taken first.
    std::optional<SecretBytes> data_key;
    std::mutex data_key_mutex;
    // The long task the page is stepping through, if any (see task.hpp).
    std::unique_ptr<Task> task;
};

}  // namespace kestrova
