#include "config/assets/page_assets.hpp"

#include <string>

#include "config/assets/page_assets_table.hpp"

namespace tavrin::page_assets {
namespace {

std::string mime_for(std::string_view path) {
  auto ext = path.substr(path.rfind('.') == std::string_view::npos ? path.size() : path.rfind('.'));
  if (ext == ".html") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/vnd.microsoft.icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

const File* find(std::string_view key) {
  for (std::size_t i = 0; i < kFileCount; ++i) {
    if (key == kFiles[i].path) return &kFiles[i];
  }
  return nullptr;
}

class EmbeddedAssets : public fw::Assets {
 public:
  Result<fw::Asset> resolve(std::string_view request_path) const override {
    std::string path(request_path);
    if (path.empty() || path.back() == '/') path += "index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');
    const File* f = find(path);
    if (!f) f = find(path + ".html");
    if (!f) f = find("/index.html");
    if (!f) return err("asset not found: " + std::string(request_path));
    fw::Asset a;
    a.path = f->path;
    a.mime_type = mime_for(f->path);
    a.bytes.assign(f->data, f->data + f->size);
    return a;
  }
};

}  // namespace

std::shared_ptr<const fw::Assets> embedded_assets() { return std::make_shared<EmbeddedAssets>(); }

}  // namespace tavrin::page_assets
