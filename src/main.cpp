// The desktop program. It reads no command-line arguments of its own.
#include "framework/gtk/gtk_backend.hpp"
#include "framework/updater/updater.hpp"
#include "lib/error_log.hpp"
#include "lib/run.hpp"

// Starts the desktop program by giving run() one factory for the GTK backend and one for the
// plugins, so neither is created before run() calls for it. Settings not assigned here keep their
// defaults, and run()'s result becomes the exit code.
int main() {
  tavrin::lib::RunConfig config;
  config.make_backend = [] { return tavrin::fw::gtk::make_backend(); };
  config.make_plugins = [] {
    std::vector<std::unique_ptr<tavrin::fw::Plugin>> p;
    p.push_back(tavrin::fw::gtk::make_opener_plugin());
    p.push_back(tavrin::fw::gtk::make_process_plugin());
    tavrin::fw::updater::UpdaterOptions updater;
    // Stores the function itself; the install kind is not read here.
    updater.install_kind = tavrin::lib::desktop_install_kind;
    p.push_back(tavrin::fw::updater::make_updater_plugin(std::move(updater)));
    p.push_back(tavrin::fw::gtk::make_notification_plugin());
    return p;
  };
  return tavrin::lib::run(std::move(config));
}
