/*
 * Plain data with defaults and no behaviour, nested up to AppContext, which AppCore takes by value
 * and hands out by const reference. Nothing is validated here, so contradictory values pass
 * through to the reader. A member that is not filled in keeps the default written beside it.
 */
#pragma once
// The application record handed to the framework at start-up. Constant for the life of the process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/acl.hpp"
#include "framework/core/assets.hpp"
#include "framework/core/json_value.hpp"

namespace tavrin::fw {

// The definition of one window, in the field order of its JSON form. Unset optionals leave the
// framework's or the system's behaviour in place. Sizes are device-independent pixels.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  // The size has a value from the start, while the position and the limits below may be unset;
  // nothing here checks that the limits enclose it.
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  // Three states: unset is not the same as false, so check for a value before reading it.
  std::optional<bool> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;
  std::string title_bar_style = "visible";
  std::optional<json::Value> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<json::Value> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  std::string scroll_bar_style = "default";
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

// Numbers only: the suffix of a version such as 1.2.3-beta has no place here.
struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
  std::string product_name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the program name
};

// Has its own product_name and version text beside those of PackageInfo; nothing here keeps the
// two in step. A default record defines no window, as the list starts empty.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  json::Value plugins = json::Value::object();  // plugin settings keyed by plugin name
};

// Starts as zero by zero with no bytes; the length of rgba is not checked against the dimensions
// here.
struct Icon {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Copies duplicate the configuration and the icon's bytes but share one Assets object, which lives
// until its last owner goes; the pointer is null until set.
struct AppContext {
  AppConfig config;
  PackageInfo package;
  Icon default_window_icon;
  Capability capability;
  std::shared_ptr<const Assets> assets;
};

}  // namespace tavrin::fw
