#pragma once
#include <nlohmann/json.hpp>

namespace tavrin::json {
// The one JSON value type of the code base (also declared by base/json/json.hpp).
using Value = nlohmann::ordered_json;
}  // namespace tavrin::json
