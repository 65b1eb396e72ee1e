/*
 * Wraps the built-in file record in a shared AssetServer for the framework.
 */
#include "config/assets/page_assets.hpp"

namespace tavrin::page_assets {

std::shared_ptr<const fw::Assets> embedded_assets() { return std::make_shared<AssetServer>(page_record()); }

}  // namespace tavrin::page_assets
