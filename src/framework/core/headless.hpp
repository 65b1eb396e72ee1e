#pragma once
// A backend without a window: requests arrive as JSON lines on standard input, replies and events
// leave as JSON lines on standard output. Used by tavrin-headless for tests and benchmarks.
#include <chrono>
#include <cstdio>
#include <memory>

#include "framework/core/app.hpp"

namespace tavrin::fw {

struct HeadlessOptions {
  // How long to wait at the end of input for replies of task commands already started.
  std::chrono::milliseconds drain_timeout{30000};
  std::FILE* in = stdin;
  std::FILE* out = stdout;
};

std::unique_ptr<Backend> make_headless_backend(HeadlessOptions options = {});

}  // namespace tavrin::fw
