/*
 * Assembles the application record from compile-time constants, the deployment settings and the
 * assets the caller hands in. The version and the development URL pass through strict parsers on
 * the way, so a malformed constant throws std::invalid_argument while the record is being built.
 * The product name and version go into both the config and the package part, from the same
 * constants.
 */
#include "config/app_context.hpp"

#include <stdexcept>

#include "base/url/url.hpp"
#include "config/assets/window_icon.hpp"
#include "deployment.hpp"

namespace tavrin::config {
namespace {

// Accepts exactly three dot-separated decimal numbers: "0.3.12" gives major 0, minor 3, patch 12.
fw::SemVer parse_semver(std::string_view s) {
  fw::SemVer v;
  uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    // Each part needs at least one digit, so "1..2" and an empty string are refused here.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') throw std::invalid_argument("invalid version");
    uint64_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + static_cast<uint64_t>(s[i++] - '0');
    *parts[k] = n;
    if (k < 2) {
      if (i >= s.size() || s[i] != '.') throw std::invalid_argument("invalid version");
      ++i;
    }
  }
  // Anything after the third number is refused, such as the suffix in "0.3.12-rc1".
  if (i != s.size()) throw std::invalid_argument("invalid version");
  return v;
}

}  // namespace

std::string parse_dev_url(std::string_view text) {
  auto u = url::parse(text);
  if (!u) throw std::invalid_argument("invalid development URL: " + u.error());
  return u->href();
}

fw::WindowConfig main_window_config() {
  fw::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.width = 1280;
  w.height = 800;
  w.min_width = 960;
  w.min_height = 640;
  w.title = kProductName;
  w.decorations = false;
  return w;
}

fw::AppContext build_app_context(std::shared_ptr<const fw::Assets> assets) {
  fw::AppContext ctx;
  auto& c = ctx.config;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;
  c.windows = {main_window_config()};
  c.dev_url = parse_dev_url("http://localhost:1420/");
  c.frontend_dist = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  json::Value updater = json::Value::object();
  updater["dialog"] = false;
  updater["endpoints"] = json::Value::array({"https://" + std::string(deployment::kUpdateHost) + "/platform/latest.json"});
  updater["pubkey"] = std::string(deployment::kUpdaterPubkey);
  c.plugins["updater"] = updater;

  ctx.package.product_name = kProductName;
  ctx.package.version = parse_semver(kVersion);
  ctx.package.authors = "Tavrinco";
  ctx.package.description = "Tavrin desktop shell";
  ctx.package.crate_name = "corvane";

  ctx.default_window_icon = default_window_icon();
  ctx.capability = main_capability();
  // Takes over the caller's shared reference; the assets are not copied.
  ctx.assets = std::move(assets);
  return ctx;
}

}  // namespace tavrin::config
