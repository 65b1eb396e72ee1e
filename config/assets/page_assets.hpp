#pragma once
#include <memory>

#include "framework/core/assets.hpp"

namespace tavrin::page_assets {
// The embedded page files behind the framework's asset interface.
std::shared_ptr<const fw::Assets> embedded_assets();
}  // namespace tavrin::page_assets
