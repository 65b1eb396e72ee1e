#pragma once
// Supervision of the agent harness sidecar: the start-up decision (remote, or start the sidecar
// from a start script of the repository and wait until its health endpoint answers), its status,
// and stopping it when the manager goes away. All blocking; runs on the caller's thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/async/poison_mutex.hpp"
#include "base/common/result.hpp"
#include "framework/core/json_value.hpp"
#include "harness/child_process.hpp"

namespace tavrin::harness {

inline constexpr std::string_view kLoopbackHost = "127.0.0.1";
inline constexpr std::uint16_t kHarnessPort = 8799;
inline constexpr std::string_view kHealthPath = "/api/health";
inline constexpr std::string_view kRepoMarker = "docs/UPSTREAM.lock";
inline constexpr std::string_view kZarnobotScript = "scripts/start-zarnobot-sidecar.sh";
inline constexpr std::string_view kEchoScript = "scripts/start-harness-sidecar.sh";

struct HarnessStatus {
  bool spawned = false;
  std::string mode;
  std::string message;

  // Keys in this order: spawned, mode, message.
  json::Value to_json() const {
    json::Value v = json::Value::object();
    v["spawned"] = spawned;
    v["mode"] = mode;
    v["message"] = message;
    return v;
  }
  bool operator==(const HarnessStatus&) const = default;
};

// The directory the repository root is sought upwards from: where this build's sources were.
std::filesystem::path build_source_dir();

struct HarnessOptions {
  // The shipped program always carries the built-in isolated-computer host, which makes the
  // decision "remote". Only test runs switch it off to reach the local start.
  bool builtin_isolated_computer_host = true;
  std::filesystem::path search_start = build_source_dir();
  // Fixed for the programs; unit tests use a free port and a shorter deadline.
  std::uint16_t port = kHarnessPort;
  std::chrono::milliseconds start_deadline{8000};
  std::chrono::milliseconds poll_pause{250};
  std::chrono::milliseconds probe_limit{800};
};

// One attempt at GET /api/health on 127.0.0.1:port: healthy only when the body after the first
// blank line is a JSON object whose "app" is the string "zarnobot".
bool probe_harness_health(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::milliseconds(800));
// The judgement of a whole response (status line, headers, blank line, body).
bool is_healthy_answer(std::string_view response);

// "PLATFORM_REPO_ROOT" when it holds the marker; else the first directory upwards from `start`
// that holds it; else `start` itself.
std::filesystem::path find_repo_root(const std::filesystem::path& start);

class HarnessManager {
 public:
  explicit HarnessManager(HarnessOptions options = {});
  ~HarnessManager();
  HarnessManager(const HarnessManager&) = delete;
  HarnessManager& operator=(const HarnessManager&) = delete;

  // The start-up decision, run once. Never fails; failures are in the message.
  HarnessStatus ensure_started();
  // Starts `script` with bash in `root` and waits until the sidecar is healthy.
  // Errors: "spawn {script}: {cause}", the time-out text, or the early-exit text.
  Status spawn_and_wait(const std::filesystem::path& script, const std::filesystem::path& root,
                        const std::string& label);
  // Stops the stored child (its process group) and sets the mode back to "none".
  void stop();
  HarnessStatus status();

 private:
  HarnessOptions options_;
  async::FatalMutex<std::string> mode_{"harness mode lock", "none"};
  async::FatalMutex<std::optional<std::string>> last_error_{"harness error lock"};
  async::FatalMutex<std::optional<sidecar::ChildProcess>> child_{"harness child lock"};
};

}  // namespace tavrin::harness
