#pragma once
// The beginning and the end of the process: assembles the application (plugins, the five state
// objects, setup hook, command dispatcher, application record) and runs it.
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/app.hpp"
#include "framework/core/assets.hpp"

namespace tavrin::lib {

struct RunConfig {
  std::function<std::unique_ptr<fw::Backend>()> make_backend;
  // The four framework plugins, in order: URL opener, process control, updater, notification.
  std::function<std::vector<std::unique_ptr<fw::Plugin>>()> make_plugins;
  fw::AppOptions options;
  // The harness decision sees the built-in isolated-computer host (and so always ends "remote").
  // Only tavrin-headless switches it off, for tests of the local sidecar start.
  bool builtin_isolated_computer_host = true;
  // The page's files; the page built into the program when empty. Test programs serve their own.
  std::shared_ptr<const fw::Assets> assets;
};

// Returns the process exit code (0 after a normal close, 101 when start-up fails).
int run(RunConfig config);

}  // namespace tavrin::lib
