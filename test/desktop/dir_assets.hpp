#pragma once
// Test programs only: the files of one directory served at app://main/ (no path outside it). A page
// built with its content-security policy beside it (web/scripts/page-policy.mjs) gets that policy
// with its HTML documents, as the program's own asset record sends it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/assets.hpp"

namespace tavrin::test {

class DirAssets : public fw::Assets {
 public:
  explicit DirAssets(std::filesystem::path root) : root_(std::move(root)) {
    std::ifstream in(root_ / kPolicyFile, std::ios::binary);
    if (in) {
      policy_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      while (!policy_.empty() && (policy_.back() == '\n' || policy_.back() == '\r')) policy_.pop_back();
    }
  }
  Result<fw::Asset> resolve(std::string_view request_path) const override {
    std::string p(request_path);
    if (p.empty() || p == "/") p = "/index.html";
    if (p.front() != '/' || p.find("..") != std::string::npos || p == std::string("/") + kPolicyFile) {
      return err("asset not found: " + std::string(request_path));
    }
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
    if (a.mime_type == "text/html") a.csp = policy_;
    return a;
  }

 private:
  static constexpr const char* kPolicyFile = "content-security-policy.txt";
  std::filesystem::path root_;
  std::string policy_;
};

}  // namespace tavrin::test
