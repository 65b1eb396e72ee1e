#pragma once
// The gate in front of every native HTTP request and event stream: which URLs the page may have
// the native side fetch. The page matches the refusal texts by substring, so their wording is
// part of its interface.
#include <string_view>

#include "base/common/result.hpp"
#include "base/url/url.hpp"

namespace tavrin::host_http {

// Accepts the URL, or gives one of:
//   "invalid URL: {parser's description}"
//   "URL missing host"
//   "HTTP scheme not allowed: {scheme}://{host}"
//   "path not allowed: {path}"
//   "origin not allowed: {origin} (expected {tenant HTTP origin} or https://{slug}.{tenant host})"
// Reads the tenant settings (and so the environment) on every call.
//
// An accepted URL comes back parsed: requests go to its serialised form (`href()`), never to the
// page's text, so that what is sent is exactly what was judged.
Result<url::Url> check_host_http_url(std::string_view url);

// Whether a host, as the URL parser gives it, names this computer: "localhost", "127.0.0.1" or
// the IPv6 loopback "::1" (in square brackets or bare), compared after lower-casing. No other
// address or form counts. Shared with the chat socket's URL check.
bool is_loopback_host(std::string_view host);

}  // namespace tavrin::host_http
