// The backup, restore and CSV commands. Every one needs the unlocked state and changes
// nothing when it fails. The long ones (backup, CSV export, CSV preview and import)
// are tasks: the one-shot commands run a task to its end, while start_task /
// step_task / cancel_task let the page run the same task a slice at a time and show
// its progress.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "commands/app_state.hpp"
#include "models/models.hpp"

namespace kestrova {

// Builds the task `spec` describes: {"type": "backup", "path"},
// {"type": "export_csv", "kind", "path"}, {"type": "preview_csv_import", "kind", "path"}
// or {"type": "import_csv", "kind", "path", "on_existing": "skip" | "update"}.
// Throws DecodeError for a malformed spec, AppError when the task cannot begin.
std::unique_ptr<Task> make_task(AppState& state, const Json& spec);

// Runs the task `spec` describes to its end; returns its result as JSON text.
std::string run_task(AppState& state, const Json& spec);

// Replaces any running task with the new one; answers its first progress.
std::string start_task(AppState& state, const Json& spec);
// Runs the task for one slice; answers {"stage", "done", "total", "finished", "result"}.
std::string step_task(AppState& state);
// Drops the running task, undoing what it began (a part file); no task is fine.
void cancel_task(AppState& state);

// The automatic backups as [{"path", "created_at", "size"}], newest first.
std::string list_backups(AppState& state);
// Checks `path`, takes an automatic backup of the current books, copies the file into
// the open database and locks: its own master password opens it.
void restore_database(AppState& state, const std::string& path);
// Deletes every automatic backup.
void delete_backups(AppState& state);

// Takes the day's automatic backup when none exists yet for the local day of `now`,
// and prunes the old ones. Never throws: a failure is reported on standard error, as
// it must not keep the books closed. Returns whether a backup was taken.
bool take_daily_backup(AppState& state, std::chrono::system_clock::time_point now) noexcept;

}  // namespace kestrova
