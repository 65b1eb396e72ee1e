// The window's colour before the page has painted: the launch colour of the page document's own
// launch style, so the window never shows the toolkit's off-white (or the webview's white) for the
// second or two the web process takes to draw its first frame.
#include <cstring>

#include "framework/gtk/gtk_internal.hpp"

namespace tavrin::fw::gtk {
namespace {

// The background colours of the launch style of the page document (light, and with the class
// "dark"). The page decides between them by its stored colour mode, else by the system's
// preference; before the page runs, only the system's preference is known.
constexpr const char* kLaunchLight = "#b0aaed";
constexpr const char* kLaunchDark = "#2f2a6a";

bool ends_with(const char* text, const char* suffix) {
  if (!text) return false;
  std::size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// The system's preference as the webview reports it to the page (prefers-color-scheme): a dark
// variant asked for by the toolkit's settings, a theme whose name ends in "-dark", or a GTK_THEME
// ending in ":dark".
bool system_prefers_dark(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  bool dark = prefer_dark || ends_with(theme, "-dark") || ends_with(g_getenv("GTK_THEME"), ":dark");
  g_free(theme);
  return dark;
}

}  // namespace

void apply_launch_background(GtkWindow* window, WebKitWebView* view) {
  const char* colour = system_prefers_dark(GTK_WIDGET(window)) ? kLaunchDark : kLaunchLight;
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, colour)) return;
  // The view shows it until the page's first frame (and the page's own background covers it after).
  webkit_web_view_set_background_color(view, &rgba);
  // The window shows it while the view has not drawn at all.
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = std::string("window { background-color: ") + colour + "; background-image: none; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
}

}  // namespace tavrin::fw::gtk
