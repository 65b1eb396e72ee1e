/*
 * Works out the tenant's WebSocket and HTTP origins and the isolated-computer base URL from the
 * environment, with built-in hosts as the fallback, and decides whether an origin belongs to the
 * tenant. An origin passes when it equals the configured one, or when it is the built-in host or
 * one permitted label below it. The subdomain rule is tied to the built-in host and does not
 * follow a configured tenant URL.
 */
#include "lib/tenant/tenant.hpp"

#include <array>
#include <optional>

#include "base/common/text.hpp"
#include "base/url/url.hpp"
#include "deployment.hpp"
#include "lib/tenant/test_network.hpp"

namespace tavrin::tenant {
namespace {

using deployment::kIsolatedComputerHost;

// Labels below the tenant host that never name a tenant.
constexpr std::array<std::string_view, 21> kReservedLabels = {
    "ns",    "mx",    "www",   "ftp",   "api",     "cdn",     "mail",     "join",      "pair",      "test",     "admin",
    "local", "caddy", "relay", "brain", "staging", "preview", "computer", "localhost", "directory", "downloads",
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<std::string> origin_of(std::string_view text) {
  auto u = url::parse(text);
  if (!u) return std::nullopt;
  return u->origin();
}

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The size test must come first because front() and back() need a non-empty label. "a-1" passes;
// "-a", "A1" and the reserved "www" do not.
bool is_tenant_label(std::string_view label) {
  if (label.size() < 2 || label.size() > 32) return false;
  if (!is_lower_alnum(label.front()) || !is_lower_alnum(label.back())) return false;
  for (char c : label) {
    if (!is_lower_alnum(c) && c != '-') return false;  // also refuses "."
  }
  for (auto reserved : kReservedLabels) {
    if (label == reserved) return false;
  }
  return true;
}

}  // namespace

std::string_view builtin_tenant_host() {
  const TestNetwork* n = test_network();
  if (n && n->builtin_tenant_host) return *n->builtin_tenant_host;
  return deployment::kTenantHost;
}

std::string tenant_url() {
  if (auto v = env::set_value("PLATFORM_TENANT_URL")) return *v;
  return "wss://" + std::string(builtin_tenant_host());
}

std::string tenant_ws_origin() {
  std::string t = tenant_url();
  if (auto o = origin_of(text::trim_unicode_ws(t))) return *o;
  return "wss://" + std::string(builtin_tenant_host());
}

std::string tenant_http_origin() {
  std::string t = tenant_url();
  // s is a view into t, so t has to stay a named variable until mapped has been built.
  std::string_view s = text::strip_trailing(text::trim_unicode_ws(t), '/');
  std::string mapped;
  if (starts_with(s, "wss://")) {
    mapped = "https://" + std::string(s.substr(6));
  } else if (starts_with(s, "ws://")) {
    mapped = "http://" + std::string(s.substr(5));
  } else if (starts_with(s, "https://") || starts_with(s, "http://")) {
    mapped = std::string(s);
  } else {
    mapped = "http://" + std::string(s);
  }
  if (auto o = origin_of(mapped)) return *o;
  return "https://" + std::string(builtin_tenant_host());
}

bool is_tenant_subdomain_origin(std::string_view origin, std::string_view scheme) {
  auto u = url::parse(origin);
  if (!u) return false;
  if (u->scheme() != scheme || u->port().has_value()) return false;
  if (u->host().empty()) return false;
  // Lower case and no trailing dots, so that "Shop.Example.com." compares equal to the form used
  // below.
  std::string host = text::ascii_lower(text::strip_trailing(u->host(), '.'));
  host = host.substr(0, host.find(':'));
  const std::string_view builtin = builtin_tenant_host();
  if (host == builtin) return true;
  const std::string suffix = "." + std::string(builtin);
  // The host must be longer than the suffix, which guarantees a non-empty label and keeps the
  // subtraction from wrapping. With the built-in host "example.com", "shop.example.com" has 16
  // characters and the suffix 12, leaving "shop"; "a.b.example.com" leaves "a.b", which the label
  // test refuses for its dot.
  if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  return is_tenant_label(std::string_view(host).substr(0, host.size() - suffix.size()));
}

bool is_tenant_ws_origin(std::string_view origin) {
  return origin == tenant_ws_origin() || is_tenant_subdomain_origin(origin, "wss");
}

bool is_tenant_http_origin(std::string_view origin) {
  return origin == tenant_http_origin() || is_tenant_subdomain_origin(origin, "https");
}

namespace {

// "https://" and the host of a configured or built-in host text.
std::string base_url_of(std::string_view chosen) {
  std::string_view s = text::strip_trailing(text::trim_unicode_ws(chosen), '/');
  // At most one scheme is removed; the break keeps the rest of the text as it is.
  for (std::string_view prefix : {"https://", "http://", "wss://", "ws://"}) {
    if (starts_with(s, prefix)) {
      s.remove_prefix(prefix.size());
      break;
    }
  }
  // Without a slash find returns npos and substr keeps the whole text. "host:8443/path" becomes
  // "host:8443", so a port survives.
  s = s.substr(0, s.find('/'));
  return "https://" + std::string(s);
}

}  // namespace

std::optional<std::string> configured_isolated_computer_base_url() {
  auto v = env::set_value("PLATFORM_ISOLATED_COMPUTER_HOST");
  if (!v) v = env::set_value("ISOLATED_COMPUTER_HOST");
  if (!v) return std::nullopt;
  return base_url_of(*v);
}

std::string isolated_computer_base_url() {
  if (auto configured = configured_isolated_computer_base_url()) return *configured;
  return base_url_of(kIsolatedComputerHost);
}

bool is_loopback_target(std::string_view target) {
  std::string_view s = text::trim_unicode_ws(target);
  // The empty test guards front().
  if (s.empty() || s.front() == '/') return true;
  for (std::string_view prefix : {"http://", "https://", "ws://", "wss://"}) {
    while (starts_with(s, prefix)) s.remove_prefix(prefix.size());
  }
  s = s.substr(0, s.find('/'));
  // The IPv6 loopback, bare or in square brackets (then possibly with a port).
  if (s == "::1") return true;
  if (starts_with(s, "[")) {
    // For "[::1]:8080" close is 4, the text between the brackets is "::1" and the next character
    // is ':'. Anything else after the bracket, as in "[::1]x", is refused.
    auto close = s.find(']');
    return close != std::string_view::npos && s.substr(1, close - 1) == "::1" &&
           (close + 1 == s.size() || s[close + 1] == ':');
  }
  // Cuts the port, so "LOCALHOST:3000" is compared as "localhost".
  std::string host = text::ascii_lower(s.substr(0, s.find(':')));
  return host == "localhost" || host == "127.0.0.1";
}

}  // namespace tavrin::tenant
