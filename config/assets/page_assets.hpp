#pragma once
#include <memory>

#include "config/assets/embedded_assets.hpp"
#include "framework/core/assets.hpp"

namespace tavrin::page_assets {

// The page's files built into the program (generated from the page build by tavrin-embed-assets).
EmbeddedAssets page_record();

// The same files behind the framework's asset interface: what the window is served from.
std::shared_ptr<const fw::Assets> embedded_assets();

}  // namespace tavrin::page_assets
