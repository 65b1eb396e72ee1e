#pragma once
// WHATWG URL parsing and serialisation: the same reading of a URL text as the page and the
// webview make, so that every native URL check judges exactly the URL they would use.
//
// Inputs are UTF-8; an invalid sequence reads as U+FFFD, as a browser's decoder reads it.
// Parse failures carry one short description of the fault (see `errors`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"

namespace tavrin::url {

// The texts of parse failures. Callers put them after their own context ("invalid URL: ...").
namespace errors {
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kIdna = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kRelativeWithOpaqueBase = "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view kOverflow = "URLs more than 4 GB are not supported";
inline constexpr std::string_view kOpaquePath = "a cannot-be-a-base URL doesn\u2019t have a path to set";
}  // namespace errors

enum class HostKind {
  None,    // no host at all ("mailto:x", "foo:/x")
  Empty,   // the empty host ("file:///x", "foo://")
  Domain,  // an ASCII domain after domain-to-ASCII
  Ipv4,
  Ipv6,
  Opaque,  // the host of a non-special scheme, percent-encoded
};

class Url {
 public:
  // Scheme in lower case, without the ":".
  const std::string& scheme() const { return scheme_; }
  // The scheme followed by ":" (the page's `protocol`).
  std::string protocol() const { return scheme_ + ":"; }
  bool is_special() const;

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }

  // Whether the URL has a host; the empty host of "file:///x" counts as a host.
  bool has_host() const { return host_kind_ != HostKind::None; }
  HostKind host_kind() const { return host_kind_; }
  // The serialised host without the port: a lower-case ASCII domain, a dotted IPv4 address, a
  // compressed IPv6 address in square brackets, or an opaque host. Empty when there is none.
  const std::string& host() const { return host_; }
  const std::string& hostname() const { return host_; }
  // The host followed by ":" and the port when there is one (the page's `host`).
  std::string host_with_port() const;
  // The port; none when absent or equal to the scheme's default (the parser drops it then).
  std::optional<std::uint16_t> port() const { return port_; }

  // A URL whose path is one opaque text ("mailto:a@b", "data:,x") cannot serve as a base.
  bool has_opaque_path() const { return opaque_path_; }
  bool cannot_be_a_base() const { return opaque_path_; }
  // The serialised path (dot segments already resolved): "/a/b", "" for an empty path.
  std::string pathname() const;
  const std::vector<std::string>& path_segments() const { return path_; }

  // Query and fragment without their "?" / "#"; none when absent.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // "?query" / "#fragment", or "" when absent or empty (the page's `search` / `hash`).
  std::string search() const;
  std::string hash() const;

  // The ASCII serialisation of the URL's origin: "scheme://host[:port]" for http, https, ws, wss
  // and ftp (and for a blob URL of an http(s) URL); "null" for every opaque origin.
  std::string origin() const;
  // The whole URL serialised.
  std::string href() const;

  // Replaces the path as the page's `pathname` setter does (dot segments resolved, characters
  // percent-encoded). Fails for a URL with an opaque path.
  Status set_pathname(std::string_view path);

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  HostKind host_kind_ = HostKind::None;
  std::string host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_;             // the path when opaque_path_
  std::vector<std::string> path_;  // the segments otherwise
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses an absolute URL. A text without a scheme fails with "relative URL without a base".
Result<Url> parse(std::string_view input);
// Parses `input` against `base` (relative references are resolved).
Result<Url> parse(std::string_view input, const Url& base);

bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp; none for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Host parsing on its own, as the URL parser applies it to the host of a special URL:
// percent-decoding, domain-to-ASCII, forbidden code points, IPv4 and IPv6. Gives the serialised
// host ("127.0.0.1", "[::1]", "xn--...").
Result<std::string> parse_host(std::string_view input);

}  // namespace tavrin::url
