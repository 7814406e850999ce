// What the window's menu bar shows, for the end-to-end tests: under --automation the
// command menu_bar_labels answers every menu of the bar with its items, as built:
//
//   [{"label": "文件(_F)", "items": [{"label": "关闭窗口(_C)", "shortcut": "<Primary>w"}]}, ...]
//
// `label` keeps GTK's mnemonic underscore; `shortcut` is the accelerator in GTK's textual
// form ("" for none); a separator is null. Read from the widgets themselves, so the answer
// is what a person sees. A normal start answers the command "not found" like any other.
#pragma once

#include <optional>
#include <string_view>

#include "host/host_answer.hpp"

namespace kestrova::host {

// The answer to menu_bar_labels under automation; nullopt for every other command name.
std::optional<HostAnswer> answer_menu_probe(std::string_view name, bool automation);

}  // namespace kestrova::host
