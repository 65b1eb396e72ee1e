#pragma once
// Native HTTP requests made for the page (host_http_request / directory_http_request) and the
// server-sent-event streams relayed to it as "host-sse-chunk" events.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/result.hpp"
#include "framework/core/app.hpp"
#include "framework/core/json_value.hpp"

namespace tavrin::host_http {

struct HostHttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order given
  std::optional<std::string> body;
  std::optional<std::string> body_base64;
  bool binary_response = false;
};

// Reads the "request" argument (an object, or an array of the six values in order).
Result<HostHttpRequest> decode_host_http_request(const json::Value& v);

struct HostHttpResponse {
  std::uint16_t status = 0;
  std::string body;
  std::optional<std::string> body_base64;
  std::optional<std::string> content_type;
  json::Value to_json() const;
};

// Time limits over the whole exchange. Tests may shorten them.
// Response bodies of host requests are also capped: a body that would grow past its cap ends the
// request with "host request failed: response body too large", and nothing beyond the cap is
// held. 64 MiB for text (decoded into the page's string) and 256 MiB for bytes (handed over as
// base64, a third larger again); either is far past any document or file the page shows.
struct Limits {
  std::chrono::milliseconds request{30000};
  std::chrono::milliseconds binary_request{120000};
  std::chrono::milliseconds stream{300000};
  std::size_t text_body = std::size_t{64} << 20;
  std::size_t binary_body = std::size_t{256} << 20;
};
Limits& limits();

// The shared executor of host_http_request and directory_http_request. A URL longer than
// kPoolUrlBytes is read on the runtime's CPU pool (`app`'s), not on the loop every socket shares.
inline constexpr std::size_t kPoolUrlBytes = 8 * 1024;
boost::asio::awaitable<Result<HostHttpResponse>> host_http_execute(fw::AppHandle app, HostHttpRequest request);

// Checks a header as a well-formed HTTP field: the name a token, the value without CR, LF, NUL or
// other control characters except tab. Error: the description used after "host request failed: ".
Status check_header(std::string_view name, std::string_view value);

// "SSE unavailable ({code} {reason})": the standard reason phrase, or "<unknown status code>".
std::string status_with_reason(long code);

}  // namespace tavrin::host_http
