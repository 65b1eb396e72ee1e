#pragma once
// Shared by the files of the GTK backend only (this header includes GTK and WebKit).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "framework/core/app.hpp"

namespace tavrin::fw::gtk {

// One window with its webview.
class GtkAppWindow : public Window {
 public:
  virtual GtkWindow* gtk_window() const = 0;
  virtual WebKitWebView* webview() const = 0;
  virtual bool is_maximized() const = 0;
  // Toggles maximise; `done` runs on the main thread once the window manager reported the new
  // state, or after about half a second when it does not (no window manager, or a slow one).
  virtual void toggle_maximize(std::function<void()> done) = 0;
  virtual void minimize() = 0;
  virtual void close() = 0;
  virtual void set_title(const std::string& title) = 0;
  // Move and resize drags start from the last mouse button press in the page. Error: the cause.
  virtual Status start_dragging() = 0;
  virtual Status start_resize_dragging(GdkWindowEdge edge) = 0;
};

// The window a plugin call acts on: the `label` argument when given, else the caller's window.
Result<GtkAppWindow*> target_window(AppHandle& app, const PluginCall& call);

// The opener's scope check: `url` is read by the URL parser, and its serialised form (the href)
// must match an allow pattern of the scope and no deny pattern; that href is what gets opened.
// A text holding a control character or white space, one that does not parse, or one outside the
// scope: "Not allowed to open url " + url.
Result<std::string> check_open_scope(const Scope* scope, const std::string& url);
// Opens a URL with the system's default handler (GIO, no shell). Error: the cause.
Status launch_default_for_uri(const std::string& url);
// The scope check, then the launch of the href. Used for link clicks and new-window requests too.
Status open_url_in_scope(const Scope* scope, const std::string& url);

// The framework's own plugins: "window", "app", "event".
std::vector<std::unique_ptr<Plugin>> make_core_plugins();

// Paints the window and its view in the page's launch colour (light or dark as the system
// prefers) until the page draws its first frame.
void apply_launch_background(GtkWindow* window, WebKitWebView* view);

// Answers the page's file-chooser requests with the desktop's portal where it runs, else with
// GTK's own dialog (also with no session bus at all).
void answer_file_chooser_requests(WebKitWebView* view);

// True when `uri` is on the app origin app://main.
bool is_app_origin(const char* uri);

// The scripts injected into the top-level document of the app origin.
std::string main_world_script();
std::string isolated_world_script(const std::string& invoke_key);
// The page's speech recognition class (main world, after the bridge's script), where it has none.
std::string speech_recognition_script();
inline constexpr const char* kBridgeWorld = "tavrin-bridge";
inline constexpr const char* kMessageHandler = "tavrin";
// The function body the native side runs in the isolated world to deliver events of one name
// (arguments: name, payloads: a JSON array text of the payloads in order, seq).
inline constexpr const char* kDeliverEventsBody =
    "if (typeof globalThis.__tavrinRelayEvents === 'function') globalThis.__tavrinRelayEvents(name, payloads, seq);";

}  // namespace tavrin::fw::gtk
