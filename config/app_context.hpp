#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/assets.hpp"
#include "framework/core/config.hpp"

namespace tavrin::config {

inline constexpr const char* kProductName = "Tavrin";
inline constexpr const char* kVersion = "0.3.12";
inline constexpr const char* kIdentifier = "co.tavrinco.corvane";

// The window "main".
fw::WindowConfig main_window_config();
// The resolved capability of window "main".
fw::Capability main_capability();
// The development URL as a URL (its serialisation). Throws std::invalid_argument when it does not
// parse.
std::string parse_dev_url(std::string_view text);
// The whole application record, with the given asset record. Throws on an invalid constant.
fw::AppContext build_app_context(std::shared_ptr<const fw::Assets> assets);

}  // namespace tavrin::config
