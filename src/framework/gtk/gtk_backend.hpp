#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of our webview framework, and the framework plugins that act on
// the desktop (URL opener, process control, notification). This header includes no GTK or
// WebKit header, so that the rest of the program stays free of them.
#include <functional>
#include <memory>
#include <string>

#include "framework/core/app.hpp"

namespace tavrin::fw::gtk {

struct GtkBackendOptions {
  // Copies the page's console messages to standard output (tests).
  bool console_to_stdout = false;
  // Tests only: after each finished load of a window's page, this function body runs in the
  // page's main world (it may return a promise) and its result, as JSON text (or "error: " and
  // the failure), is handed to on_probe on the main thread.
  std::string probe_script;
  bool probe_in_bridge_world = false;  // run the probe in the bridge's isolated world instead
  std::function<void(const std::string& window_label, const std::string& result)> on_probe;
#ifdef TAVRIN_TEST_AUTOMATION
  // Test builds only: the page's speech recognition hears this WAV file instead of the microphone
  // (see framework/speech/speech_plugin.hpp).
  std::string speech_test_source;
#endif
};

// The backend of the desktop program: windows from the application record, the page served from
// the "app" scheme (app://main/), the page bridge (docs/bridge.md) and the framework's own plugins
// "window", "app", "event" and "speech" (with the page's speech recognition class).
std::unique_ptr<Backend> make_backend();
std::unique_ptr<Backend> make_backend(GtkBackendOptions options);

#ifdef TAVRIN_TEST_AUTOMATION
// Test builds only, never the shipped program (which is linked against the backend built without
// TAVRIN_TEST_AUTOMATION): a backend whose web context allows WebKit automation, so that
// WebKitWebDriver can drive the window "main" of a program it starts.
std::unique_ptr<Backend> make_automation_backend(GtkBackendOptions options);
#endif

// Three of the four plugins the program registers (the updater is portable: framework/updater).
std::unique_ptr<Plugin> make_opener_plugin();        // "opener": open_url under the plugin's scope
std::unique_ptr<Plugin> make_process_plugin();       // "process": restart (APPIMAGE when set), exit
std::unique_ptr<Plugin> make_notification_plugin();  // "notification": libnotify

}  // namespace tavrin::fw::gtk
