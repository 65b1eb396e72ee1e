/*
 * Decides from two environment settings whether a local driver process may run, then starts it,
 * reports on it and stops it. A spawn passes the enable flag, the harness gate and a check for a
 * child still running, in that order, and an early exit comes back as a status with its own
 * message. A failed launch leaves its text for later status calls, and a successful one clears it.
 */
#include "cua/cua_manager.hpp"

#include "base/common/text.hpp"

namespace tavrin::cua {
namespace {

constexpr std::string_view kDefaultProgram = "cua-driver";
constexpr std::string_view kNotEnabled = "CUA disabled \u2014 set PLATFORM_CUA_ENABLED=1 for local harness only";
constexpr std::string_view kGated = "CUA spawn gated \u2014 remote tenant harness (no local cua-driver)";
constexpr std::string_view kRunning = "cua-driver running";
constexpr std::string_view kDefaultStatus = "CUA disabled \u2014 enable Computer-use in Settings (default off)";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

bool enable_flag_allows(std::optional<std::string_view> value) {
  if (!value) return false;
  std::string_view v = text::trim_unicode_ws(*value);
  return v == "1" || text::iequals_ascii(v, "true") || text::iequals_ascii(v, "yes");
}

// Unlike the enable flag, a missing value allows here, and so does one that holds only white
// space.
bool harness_gate_allows(std::optional<std::string_view> value) {
  if (!value || value->empty() || value->front() == '/') return true;
  std::string_view s = text::trim_unicode_ws(*value);
  if (s.empty() || s.front() == '/') return true;
  while (starts_with(s, "http://")) s.remove_prefix(7);
  while (starts_with(s, "https://")) s.remove_prefix(8);
  s = s.substr(0, s.find('/'));
  s = s.substr(0, s.find(':'));
  // "::1" cannot reach this point whole: the cut at ":" above leaves nothing of it.
  std::string host = text::ascii_lower(s);
  return host == "localhost" || host == "127.0.0.1";
}

CuaManager::~CuaManager() { stop(); }

CuaStatus CuaManager::try_spawn() {
  auto enabled = sidecar::env_present("PLATFORM_CUA_ENABLED");
  if (!enable_flag_allows(enabled ? std::optional<std::string_view>(*enabled) : std::nullopt)) {
    return CuaStatus{false, false, std::string(kNotEnabled)};
  }
  auto harness_url = sidecar::env_present("PLATFORM_HARNESS_URL");
  if (!harness_gate_allows(harness_url ? std::optional<std::string_view>(*harness_url) : std::nullopt)) {
    return CuaStatus{false, false, std::string(kGated)};
  }
  std::string program = sidecar::env_present("CUA_DRIVER_PATH").value_or(std::string(kDefaultProgram));

  {
    auto c = child_.lock();
    // Only a definite "not exited" counts as running. An empty answer falls through to a new
    // spawn, just as an ended child does.
    if (c->has_value() && (*c)->has_exited() == std::optional<bool>(false)) {
      return CuaStatus{true, true, program + " already running"};
    }
  }

  sidecar::SpawnSpec spec;
  spec.program = program;
  auto child = sidecar::ChildProcess::spawn(spec);
  if (!child) {
    std::string message = text::format(
        "CUA enabled but {} not available: {}. Isolated VM provider remains disconnected until configured.",
        {program, child.error()});
    *last_error_.lock() = message;
    return CuaStatus{true, false, message};
  }
  // A driver stored before has ended (or could not be asked); its handle is released as it is.
  *child_.lock() = std::move(*child);
  // Without this, status would show an old launch failure once this driver has ended.
  last_error_.lock()->reset();
  return CuaStatus{true, true, text::format("Spawned {} (Zarnobot harness expected on loopback)", {program})};
}

CuaStatus CuaManager::status() {
  bool running;
  {
    auto c = child_.lock();
    running = c->has_value() && (*c)->has_exited() == std::optional<bool>(false);
  }
  if (running) return CuaStatus{true, true, std::string(kRunning)};
  auto last = *last_error_.lock();
  return CuaStatus{false, false, last ? *last : std::string(kDefaultStatus)};
}

void CuaManager::stop() {
  auto c = child_.lock();
  if (c->has_value()) {
    (*c)->terminate_and_reap();
    // Emptying the slot makes a second stop, such as the destructor's after an explicit one, do
    // nothing.
    c->reset();
  }
}

}  // namespace tavrin::cua
