#pragma once
// Tenant settings and origin rules: which tenant the native side serves and which network
// origins belong to it. Every function reads the environment afresh on each call (nothing is
// cached), keeps no state, never fails and may be called from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::tenant {

// The built-in tenant host: the compiled one, or the stand-in a test program installed
// (test_network.hpp).
std::string_view builtin_tenant_host();

// "PLATFORM_TENANT_URL" trimmed of Unicode white space when set; else "wss://" and the built-in
// tenant host.
std::string tenant_url();

// The WebSocket origin of the tenant URL ("null" for a URL with an opaque origin); "wss://" and
// the built-in tenant host when the tenant URL does not parse.
std::string tenant_ws_origin();

// The HTTP origin of the tenant URL: "wss://" becomes "https://", "ws://" becomes "http://",
// "https://" and "http://" stay, anything else gets "http://" in front; "https://" and the
// built-in tenant host when the result does not parse.
std::string tenant_http_origin();

// Whether `origin` (an origin or a URL text) is the built-in tenant host, or one of its tenant
// subdomains, under `scheme` ("wss" or "https") and without an explicit port.
bool is_tenant_subdomain_origin(std::string_view origin, std::string_view scheme);

// The origin tests of the WebSocket and HTTP services: byte-for-byte equal to the configured
// origin, or a tenant subdomain origin under "wss" / "https".
bool is_tenant_ws_origin(std::string_view origin);
bool is_tenant_http_origin(std::string_view origin);

// "https://" and the isolated-computer host (with its port, without scheme or path), from
// "PLATFORM_ISOLATED_COMPUTER_HOST", else "ISOLATED_COMPUTER_HOST", else the built-in host.
std::string isolated_computer_base_url();
// The same from the two variables alone: nothing when neither is set (the built-in host aside).
std::optional<std::string> configured_isolated_computer_base_url();

// Whether a URL or host text points at this computer: empty, a path ("/..."), or the host
// "localhost" / "127.0.0.1" (any case, with or without scheme, port or path), or the IPv6
// loopback "::1" written bare or in square brackets.
bool is_loopback_target(std::string_view target);

}  // namespace tavrin::tenant
