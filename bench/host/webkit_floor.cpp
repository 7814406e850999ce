// The least a WebKitGTK window takes on this machine: a GTK window with one web view, the
// same web settings as the program's (no hardware acceleration), showing one line of
// text. bench.mjs starts it beside the program and prints its memory and first paint, so
// that the program's own share can be told from WebKit's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    // As the program does: no OpenGL in the window's process.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("GDK_GL", "disable", FALSE);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 680);
    GtkWidget* view = webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body><p>Kestrova</p></body></html>",
                              "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
