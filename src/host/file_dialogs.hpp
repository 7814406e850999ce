// The native file dialogs offered to the page as two commands, answered by the host
// itself before the command table (the backend core knows no GUI):
//
//   choose_save_file {"options": {"title", "suggested_name", "filter_name", "patterns"}}
//   choose_open_file {"options": {"title", "filter_name", "patterns"}}
//
// Each shows GTK's native file chooser (modal on the application window) with the
// filter `filter_name` of the glob `patterns` (e.g. ["*.csv"]) and answers the chosen
// path, or null when the person cancels.
//
// Under --automation no dialog is shown: the end-to-end tests queue the answers with
// queue_dialog_answer {"path": "/some/file" | "/some/dir/" | null}, one per dialog. A
// path ending in "/" answers that folder plus the suggested name, so a test sees the
// name the page suggested. A dialog with no queued answer is rejected.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_answer.hpp"

namespace kestrova::host {

// The answer to a dialog command (or, under automation, queue_dialog_answer); nullopt
// for every other command name.
std::optional<HostAnswer> answer_file_dialog(std::string_view name, const nlohmann::json& args, bool automation);

}  // namespace kestrova::host
