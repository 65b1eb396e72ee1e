#pragma once
// Host parsing of the URL parser (internal to base/url).
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "base/url/url.hpp"

namespace tavrin::url::detail {

struct ParsedHost {
  HostKind kind = HostKind::None;
  std::string text;  // serialised
};

// `input` is UTF-8. With `opaque` set (non-special schemes) the host is kept percent-encoded
// instead of going through domain-to-ASCII.
Result<ParsedHost> parse_host(std::string_view input, bool opaque);

// Domain to ASCII with the URL Standard's options (UTS 46, non-transitional, no STD3 rules, no
// hyphen or DNS-length checks, bidi and joiner checks on).
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace tavrin::url::detail
