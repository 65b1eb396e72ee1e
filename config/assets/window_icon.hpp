#pragma once
#include "framework/core/config.hpp"

namespace tavrin::config {

// The window's default icon: the 32 x 32 image of icons/icon.ico as raw RGBA (4,096 bytes), rows
// from top to bottom (generated from icons/32x32.rgba by tavrin-embed-assets).
fw::Icon default_window_icon();

}  // namespace tavrin::config
