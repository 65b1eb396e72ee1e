#include "host_http/url_policy.hpp"

#include <unicode/ustring.h>

#include <string>

#include "base/common/text.hpp"
#include "base/url/url.hpp"
#include "deployment.hpp"
#include "lib/tenant/tenant.hpp"

namespace tavrin::host_http {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Full Unicode lower-casing (root locale). Hosts from the parser are ASCII already; a text that
// is not valid UTF-8 is lower-cased in ASCII only.
std::string unicode_lower(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  if (ascii || !text::is_valid_utf8(s)) return text::ascii_lower(s);
  UErrorCode ec = U_ZERO_ERROR;
  std::u16string wide(s.size(), u'\0');
  int32_t wlen = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &wlen, s.data(),
                static_cast<int32_t>(s.size()), &ec);
  if (U_FAILURE(ec)) return text::ascii_lower(s);
  wide.resize(static_cast<size_t>(wlen));
  std::u16string lower(wide.size() * 3 + 4, u'\0');
  ec = U_ZERO_ERROR;
  int32_t llen = u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                              reinterpret_cast<const UChar*>(wide.data()), wlen, "", &ec);
  if (U_FAILURE(ec)) return text::ascii_lower(s);
  std::string out(static_cast<size_t>(llen) * 3 + 4, '\0');
  int32_t olen = 0;
  ec = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &olen, reinterpret_cast<const UChar*>(lower.data()),
              llen, &ec);
  if (U_FAILURE(ec)) return text::ascii_lower(s);
  out.resize(static_cast<size_t>(olen));
  return out;
}

// The service paths the page may reach; plain text prefixes, not path segments.
bool path_allowed(std::string_view path, bool loopback) {
  for (std::string_view prefix : {"/directory", "/brain", "/presenter", "/computer", "/s/", "/events", "/media"}) {
    if (starts_with(path, prefix)) return true;
  }
  if (path == "/_liveness" || path == "/upload") return true;
  return loopback && starts_with(path, "/api");
}

constexpr std::string_view kUpdateFeedPath = "/platform/latest.json";

}  // namespace

bool is_loopback_host(std::string_view host) {
  std::string h = unicode_lower(host);
  std::string_view v = h;
  if (v.size() >= 2 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
  return v == "localhost" || v == "127.0.0.1" || v == "::1";
}

Result<url::Url> check_host_http_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return err("invalid URL: " + parsed.error());
  const url::Url& u = *parsed;

  // The empty host of a "file:" URL names no server either.
  const std::string& host = u.host();
  if (host.empty()) return err("URL missing host");

  const bool loopback = is_loopback_host(host);
  const std::string& scheme = u.scheme();
  if (!(scheme == "https" || (scheme == "http" && loopback))) {
    return err("HTTP scheme not allowed: " + scheme + "://" + host);
  }

  const std::string path = u.pathname();
  // The updater's single feed document; the query plays no part.
  if (scheme == "https" && host == deployment::kUpdateHost && path == kUpdateFeedPath) return parsed;

  if (!path_allowed(path, loopback)) return err("path not allowed: " + path);

  // Loopback services undergo no origin test and may use any port.
  if (loopback) return parsed;

  const std::string origin = u.origin();
  if (tenant::is_tenant_http_origin(origin)) return parsed;
  if ((starts_with(path, "/computer") || starts_with(path, "/s/")) && origin == tenant::isolated_computer_base_url()) {
    return parsed;
  }
  return err("origin not allowed: " + origin + " (expected " + tenant::tenant_http_origin() + " or https://{slug}." +
             std::string(tenant::builtin_tenant_host()) + ")");
}

}  // namespace tavrin::host_http
