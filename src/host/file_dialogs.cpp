/*
 * Answers the page's file dialog commands. answer_file_dialog routes by name, and answer_dialog
 * turns the JSON options into a DialogRequest. Then either show_dialog runs GTK's native chooser
 * or, under automation, queued_answer pops the next answer that queue_dialog_answer pushed onto a
 * shared FIFO. Every failure inside becomes a not-ok HostAnswer carrying the exception text.
 */
#include "host/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrova::host {

namespace {

using Json = nlohmann::json;

struct DialogRequest {
    bool save = false;
    std::string title;
    std::string suggested_name;
    std::string filter_name;
    std::vector<std::string> patterns;
};

// Answers queued by the end-to-end tests; nullopt stands for a cancelled dialog.
std::deque<std::optional<std::string>>& queued_answers() {
    // Function-local, so queueing and answering share one FIFO for the life of the process.
    static std::deque<std::optional<std::string>> answers;
    return answers;
}

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct GFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};

// The application window, for the dialog to be modal on.
GtkWindow* parent_window() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* parent = nullptr;
    for (GList* w = windows; w; w = w->next) {
        auto* window = GTK_WINDOW(w->data);
        // Keeps the first visible window unless a later visible one is active; null when no window
        // is visible, which leaves the dialog without a parent.
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && (!parent || gtk_window_is_active(window))) parent = window;
    }
    g_list_free(windows);
    return parent;
}

std::optional<std::string> show_dialog(const DialogRequest& r) {
    const std::unique_ptr<GtkFileChooserNative, ObjectUnref> dialog(gtk_file_chooser_native_new(
        r.title.c_str(), parent_window(), r.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        r.save ? "保存" : "打开", "取消"));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    if (r.save) {
        // Save dialogs ask before replacing an existing file; the suggested name only fills a save
        // dialog's name field.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!r.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, r.suggested_name.c_str());
    }
    if (!r.patterns.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();  // owned by the chooser once added
        gtk_file_filter_set_name(filter, r.filter_name.c_str());
        for (const std::string& p : r.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        // A second "all files" filter lets the person look past the patterns; it is added only
        // when there are patterns.
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "所有文件");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    const std::unique_ptr<gchar, GFree> file(gtk_file_chooser_get_filename(chooser));
    // A chosen file that has no local path yields null here, and is answered the same way as a
    // cancel.
    if (!file) return std::nullopt;
    return std::string(file.get());
}

std::optional<std::string> queued_answer(const DialogRequest& r) {
    auto& answers = queued_answers();
    if (answers.empty()) throw std::runtime_error("no dialog answer queued (queue_dialog_answer)");
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    // E.g. a queued "/tmp/out/" with suggested_name "stock.csv" answers "/tmp/out/stock.csv".
    if (answer && !answer->empty() && answer->back() == '/') *answer += r.suggested_name;
    return answer;
}

std::string text_of(const Json& options, const char* key) {
    const auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

HostAnswer answer_dialog(bool save, const Json& args, bool automation) {
    DialogRequest r;
    r.save = save;
    // Missing options count as an empty object, so every text field reads as empty and no filter
    // is added.
    const Json options = args.is_object() && args.contains("options") ? args["options"] : Json::object();
    if (!options.is_object()) throw std::runtime_error("invalid args `options`: expected an object");
    r.title = text_of(options, "title");
    r.suggested_name = text_of(options, "suggested_name");
    r.filter_name = text_of(options, "filter_name");
    if (const auto it = options.find("patterns"); it != options.end() && it->is_array())
        for (const Json& p : *it)
            if (p.is_string()) r.patterns.push_back(p.get<std::string>());
    const std::optional<std::string> path = automation ? queued_answer(r) : show_dialog(r);
    // The body is JSON text: the path as a quoted, escaped string, or null for a cancel.
    return {true, path ? Json(*path).dump() : "null"};
}

}  // namespace

std::optional<HostAnswer> answer_file_dialog(std::string_view name, const Json& args, bool automation) {
    const bool save = name == "choose_save_file";
    // queue_dialog_answer is recognised only under automation; otherwise it falls through like any
    // unknown name.
    const bool queue = automation && name == "queue_dialog_answer";
    if (!save && name != "choose_open_file" && !queue) return std::nullopt;
    try {
        if (!queue) return answer_dialog(save, args, automation);
        const Json path = args.is_object() ? args.value("path", Json()) : Json();
        // A missing, null or non-string path queues a cancel.
        queued_answers().push_back(path.is_string() ? std::optional(path.get<std::string>()) : std::nullopt);
        return HostAnswer{true, "null"};
    } catch (const std::exception& e) {
        return HostAnswer{false, e.what()};
    }
}

}  // namespace kestrova::host
