#pragma once
// Supervision of the computer-use driver process: started on request when the environment allows
// it (fire and forget, no health check), reported on, and stopped when the manager goes away.
#include <optional>
#include <string>
#include <string_view>

#include "base/async/poison_mutex.hpp"
#include "framework/core/json_value.hpp"
#include "harness/child_process.hpp"

namespace tavrin::cua {

struct CuaStatus {
  bool enabled = false;
  bool spawned = false;
  std::string message;

  // Keys in this order: enabled, spawned, message.
  json::Value to_json() const {
    json::Value v = json::Value::object();
    v["enabled"] = enabled;
    v["spawned"] = spawned;
    v["message"] = message;
    return v;
  }
  bool operator==(const CuaStatus&) const = default;
};

// "PLATFORM_CUA_ENABLED" trimmed: "1", or "true" / "yes" in any letter case.
bool enable_flag_allows(std::optional<std::string_view> value);
// "PLATFORM_HARNESS_URL": no value, an empty one or a path means no gate; otherwise its host
// (after leading "http://" then "https://", cut at "/" and ":", lower-cased) must be
// "localhost" or "127.0.0.1".
bool harness_gate_allows(std::optional<std::string_view> value);

class CuaManager {
 public:
  CuaManager() = default;
  ~CuaManager();
  CuaManager(const CuaManager&) = delete;
  CuaManager& operator=(const CuaManager&) = delete;

  // Starts the driver when enabled and not gated and not already running. Never fails.
  CuaStatus try_spawn();
  CuaStatus status();
  // Kills and reaps the driver; run when the manager is destroyed.
  void stop();

 private:
  async::FatalMutex<std::optional<std::string>> last_error_{"cua error lock"};
  async::FatalMutex<std::optional<sidecar::ChildProcess>> child_{"cua child lock"};
};

}  // namespace tavrin::cua
