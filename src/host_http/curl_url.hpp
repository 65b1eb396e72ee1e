#pragma once
// curl's own reading of a URL, held against ours. A transfer is handed a curl URL handle made from
// the serialised form of the URL our parser read (the one the URL policy judged), and only when
// curl reads the same scheme, host, port, path and query in it; otherwise it is refused instead of
// being sent somewhere the policy never looked.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "base/url/url.hpp"

namespace tavrin::host_http {

struct CurlUrlFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// The parts of a URL that decide where a transfer connects and what it asks for.
struct CurlReading {
  std::string scheme;
  std::string host;  // IPv6 addresses in square brackets, as curl gives them
  std::string port;  // the scheme's default port when the URL has none
  std::string path;
  std::optional<std::string> query;    // without "?"
  std::optional<std::string> zone_id;  // an IPv6 zone, which our parser never reads
};

struct CurlTarget {
  CurlUrl handle;
  CurlReading reading;
};

// Reads `text` with curl's URL API the way a transfer is set up (dot segments kept as they are).
// Error: curl's description of the fault.
Result<CurlTarget> read_with_curl(std::string_view text);

// What curl reads differently from `ours`, in words ("host 127.0.0.2 where we read 127.0.0.1");
// nothing when the two agree. An empty query counts as no query (curl drops a bare "?").
std::optional<std::string> target_difference(const url::Url& ours, const CurlReading& curls);

// curl's handle for the serialised `u`, or the refusal (put after "host request failed: "):
//   "the HTTP client cannot read the URL: {curl's description}"
//   "the HTTP client reads the URL differently: {difference}"
Result<CurlUrl> curl_url_for(const url::Url& u);

}  // namespace tavrin::host_http
