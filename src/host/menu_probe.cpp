/*
 * Serialises the visible window's menu bar for the menu_bar_labels automation command.
 * window_menu_bar finds the first visible top-level holding a GtkMenuBar by depth-first search.
 * menu_of turns each top item and its submenu into JSON, and shortcut_of reads each item's
 * accelerator from its accel group. A missing bar or any other exception becomes a not-ok answer.
 */
#include "host/menu_probe.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kestrova::host {

namespace {

using Json = nlohmann::json;

struct ListFree {
    // Frees only the list cells, not the widgets they point at.
    void operator()(GList* list) const noexcept { g_list_free(list); }
};
using List = std::unique_ptr<GList, ListFree>;

struct TextFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};

// The first GtkMenuBar under `widget`, depth first; null if there is none.
GtkWidget* find_menu_bar(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    const List children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList* c = children.get(); c != nullptr; c = c->next) {
        if (GtkWidget* bar = find_menu_bar(GTK_WIDGET(c->data))) return bar;
    }
    return nullptr;
}

GtkWidget* window_menu_bar() {
    const List windows(gtk_window_list_toplevels());
    for (GList* w = windows.get(); w != nullptr; w = w->next) {
        if (!gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        if (GtkWidget* bar = find_menu_bar(GTK_WIDGET(w->data))) return bar;
    }
    throw std::runtime_error("no window with a menu bar");
}

// The accelerator that activates `item` (the one its label shows), in GTK's textual form;
// "" for none.
std::string shortcut_of(GtkWidget* item) {
    const List closures(gtk_widget_list_accel_closures(item));
    for (GList* c = closures.get(); c != nullptr; c = c->next) {
        auto* closure = static_cast<GClosure*>(c->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        if (group == nullptr) continue;
        // Looks up this closure's own entry in its group. The captureless lambda, turned into a
        // plain function pointer by unary +, matches the entry whose closure is the one passed as
        // data.
        const GtkAccelKey* key = gtk_accel_group_find(
            group, +[](GtkAccelKey*, GClosure* found, gpointer wanted) -> gboolean { return found == wanted; },
            closure);
        // An entry without a key cannot be shown, so the next closure is tried; the first usable
        // one wins.
        if (key == nullptr || key->accel_key == 0) continue;
        const std::unique_ptr<gchar, TextFree> name(gtk_accelerator_name(key->accel_key, key->accel_mods));
        // The returned std::string is built before name frees GTK's text.
        return name.get();
    }
    return "";
}

Json menu_of(GtkWidget* top) {
    Json items = Json::array();
    if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top))) {
        const List children(gtk_container_get_children(GTK_CONTAINER(menu)));
        for (GList* c = children.get(); c != nullptr; c = c->next) {
            auto* item = GTK_WIDGET(c->data);
            // Tested before GTK_IS_MENU_ITEM because a separator item is itself a menu item.
            // Separators become null, and children of other types are skipped.
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                items.push_back(nullptr);
            } else if (GTK_IS_MENU_ITEM(item)) {
                const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
                items.push_back({{"label", label != nullptr ? label : ""}, {"shortcut", shortcut_of(item)}});
            }
        }
    }
    // A null label becomes "".
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(top));
    return {{"label", label != nullptr ? label : ""}, {"items", std::move(items)}};
}

}  // namespace

std::optional<HostAnswer> answer_menu_probe(std::string_view name, bool automation) {
    // Any other name, or any name without automation, is left to the command table.
    if (!automation || name != "menu_bar_labels") return std::nullopt;
    try {
        Json menus = Json::array();
        const List tops(gtk_container_get_children(GTK_CONTAINER(window_menu_bar())));
        for (GList* t = tops.get(); t != nullptr; t = t->next) {
            if (GTK_IS_MENU_ITEM(t->data)) menus.push_back(menu_of(GTK_WIDGET(t->data)));
        }
        return HostAnswer{true, menus.dump()};
    } catch (const std::exception& e) {
        return HostAnswer{false, e.what()};
    }
}

}  // namespace kestrova::host
