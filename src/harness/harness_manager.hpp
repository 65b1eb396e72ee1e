#pragma once
// Supervision of the agent harness sidecar.
#include <string>

#include "framework/core/json_value.hpp"

namespace tavrin::harness {

struct HarnessStatus {
  bool spawned = false;
  std::string mode;
  std::string message;
  json::Value to_json() const {
    json::Value v = json::Value::object();
    v["spawned"] = spawned;
    v["mode"] = mode;
    v["message"] = message;
    return v;
  }
};

class HarnessManager {
 public:
  // The harness decision, run once at start-up. Never fails.
  HarnessStatus ensure_started() {
    // The build always carries an isolated-computer host, so the decision is "remote".
    return HarnessStatus{false, "remote", "Remote harness URL configured \u2014 not spawning local sidecar"};
  }
  HarnessStatus status() const { return HarnessStatus{false, "none", "Harness sidecar not running"}; }
};

}  // namespace tavrin::harness
