// The page's file chooser (an <input type="file"> pressed, or its click() from a button): answered
// with the desktop's file-chooser portal when one is there to answer, else with GTK's own dialog.
//
// The toolkit's default asks the portal whenever GTK_USE_PORTAL is set (or the program runs in a
// sandbox) and, when no portal answers (no session bus, or a bus without the portal service),
// shows nothing at all: the request is never answered and the page waits for a file that never
// comes. Asking the bus first, once per request, keeps a chooser on the screen in every case.
#include <vector>

#include "framework/gtk/gtk_internal.hpp"

namespace tavrin::fw::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr int kBusTimeoutMs = 1000;

// Whether the session bus has the portal running, or can start it.
bool portal_on_session_bus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool found = false;
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "NameHasOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
  if (owned) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    found = has;
    g_variant_unref(owned);
  }
  if (!found) {
    GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
    if (names) {
      GVariantIter* iter = nullptr;
      const char* name = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (!found && g_variant_iter_next(iter, "&s", &name)) found = g_strcmp0(name, kPortalName) == 0;
      g_variant_iter_free(iter);
      g_variant_unref(names);
    }
  }
  g_object_unref(bus);
  return found;
}

// Hands the chooser's answer to the page's request (the files, or a cancel) and lets both go.
void answer(WebKitFileChooserRequest* request, GtkFileChooser* chooser, bool accepted) {
  GSList* chosen = accepted ? gtk_file_chooser_get_filenames(chooser) : nullptr;
  if (chosen) {
    std::vector<const gchar*> files;
    for (GSList* item = chosen; item; item = item->next) files.push_back(static_cast<const gchar*>(item->data));
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    g_slist_free_full(chosen, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  g_object_unref(request);
}

// What the request asks for: its file types, one or more files, the files chosen last time.
void configure(GtkFileChooser* chooser, WebKitFileChooserRequest* request) {
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(chooser, filter);
  }
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request); selected && selected[0]) {
    gtk_file_chooser_select_filename(chooser, selected[0]);
  }
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const char* title = webkit_file_chooser_request_get_select_multiple(request) ? "Select Files" : "Select File";
  g_object_ref(request);  // answered later, from the chooser's response
  if (portal_on_session_bus()) {
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    configure(GTK_FILE_CHOOSER(native), request);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
    g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer p) {
                       answer(static_cast<WebKitFileChooserRequest*>(p), GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
                       g_object_unref(dialog);
                     }),
                     request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    return TRUE;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  configure(GTK_FILE_CHOOSER(dialog), request);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                     answer(static_cast<WebKitFileChooserRequest*>(p), GTK_FILE_CHOOSER(d), response == GTK_RESPONSE_ACCEPT);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   request);
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

void answer_file_chooser_requests(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace tavrin::fw::gtk
