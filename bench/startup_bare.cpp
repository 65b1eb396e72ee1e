// The floor of our architecture for the start-up benchmark: one window, one web view, the page's
// embedded files served from the same custom scheme (app://main/), and nothing else of ours.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "config/assets/page_assets.hpp"

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<std::shared_ptr<const tavrin::fw::Assets>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = assets->resolve(path ? path : "/");
  // TAVRIN_BARE_HOLD_SCRIPTS=1 withholds the page's scripts, so that the window keeps showing the
  // document's launch paint (for looking at it; the benchmark never sets it).
  static const bool hold_scripts = g_getenv("TAVRIN_BARE_HOLD_SCRIPTS") != nullptr;
  if (asset && hold_scripts && asset->mime_type == "text/javascript") asset = tavrin::err("withheld: " + asset->path);
  if (!asset) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  auto* owned = new std::vector<unsigned char>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   asset->mime_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto assets = tavrin::page_assets::embedded_assets();
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", on_request, &assets, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "app://main/index.html");
  gtk_main();
  g_object_unref(context);
  return 0;
}
