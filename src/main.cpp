// The desktop program. It reads no command-line arguments of its own.
#include "framework/gtk/gtk_backend.hpp"
#include "lib/run.hpp"

int main() {
  tavrin::lib::RunConfig config;
  config.make_backend = [] { return tavrin::fw::gtk::make_backend(); };
  config.make_plugins = [] {
    std::vector<std::unique_ptr<tavrin::fw::Plugin>> p;
    p.push_back(tavrin::fw::gtk::make_opener_plugin());
    p.push_back(tavrin::fw::gtk::make_process_plugin());
    p.push_back(tavrin::fw::gtk::make_updater_plugin());
    p.push_back(tavrin::fw::gtk::make_notification_plugin());
    return p;
  };
  return tavrin::lib::run(std::move(config));
}
