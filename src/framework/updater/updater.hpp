#pragma once
// The framework's self-update plugin "updater": `check` reads the update feed of the application
// record's updater settings ("endpoints", "pubkey"), `download`, `install` and
// `download_and_install` fetch the offered package, verify its minisign signature against the
// record's key and replace the running AppImage with it. Commands, event and texts:
// docs/bridge.md.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/app.hpp"

namespace tavrin::fw::updater {

struct UpdaterOptions {
  // Tests only: replace the record's feed URL and key, and trust this CA bundle instead of the
  // system's.
  std::optional<std::string> endpoint;
  std::optional<std::string> pubkey;
  std::string ca_file;
  // How this program was installed ("appimage", "deb", "rpm", "unknown", ...), asked at each
  // command. Only an AppImage can replace itself.
  std::function<std::string()> install_kind;
  std::uint64_t max_package_bytes = std::uint64_t{1} << 30;
  std::chrono::milliseconds check_timeout{30000};
  // Tests only: curl's CURLOPT_CONNECT_TO entries for the test network's host names, and the
  // version the feed is compared with instead of the application record's.
  std::vector<std::string> connect_to;
  std::optional<std::string> current_version;
};

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options = {});

// The event that reports a download's progress: {id, event: "Started", contentLength} once,
// {id, event: "Progress", chunkLength} at most ten times a second, {id, event: "Finished"}.
inline constexpr const char* kDownloadEvent = "updater-download";

}  // namespace tavrin::fw::updater
