#pragma once
// What the framework needs of the embedded page files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"

namespace tavrin::fw {

struct Asset {
  std::string path;       // the table key that matched, e.g. "/index.html"
  std::string mime_type;  // e.g. "text/html"
  std::vector<unsigned char> bytes;  // the file's plain bytes
  std::string csp;        // Content-Security-Policy header value, empty for none
};

class Assets {
 public:
  virtual ~Assets() = default;
  // Resolves a request path as the asset server does (fallback to index.html and so on).
  // The error text is "asset not found: " + path.
  virtual Result<Asset> resolve(std::string_view request_path) const = 0;
};

}  // namespace tavrin::fw
