#pragma once
// Test programs only: the files of one directory served at app://main/ (no path outside it).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/assets.hpp"

namespace tavrin::test {

class DirAssets : public fw::Assets {
 public:
  explicit DirAssets(std::filesystem::path root) : root_(std::move(root)) {}
  Result<fw::Asset> resolve(std::string_view request_path) const override {
    std::string p(request_path);
    if (p.empty() || p == "/") p = "/index.html";
    if (p.front() != '/' || p.find("..") != std::string::npos) return err("asset not found: " + std::string(request_path));
    std::filesystem::path file = root_ / p.substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in) return err("asset not found: " + std::string(request_path));
    fw::Asset a;
    a.path = p;
    a.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto ext = file.extension().string();
    a.mime_type = ext == ".html" ? "text/html"
                  : ext == ".js" ? "text/javascript"
                  : ext == ".css" ? "text/css"
                  : ext == ".svg" ? "image/svg+xml"
                                  : "application/octet-stream";
    return a;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace tavrin::test
