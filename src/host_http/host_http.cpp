/*
 * Carries one page request from its JSON argument to its JSON reply. The decoded record is checked
 * piece by piece (URL, method, body encoding, headers) before any connection is opened, then goes
 * to open_following_redirects as a RequestSpec. The exchange that comes back already stands after
 * the head, so what remains is to gather its Data events into one capped buffer and turn that into
 * text or base64. Time and size limits come from one process-wide object, read anew by each
 * request.
 */
#include "host_http/host_http.hpp"

#include <algorithm>

#include "base/common/text.hpp"
#include "base/encoding/base64.hpp"
#include "base/encoding/utf8.hpp"
#include "base/json/json.hpp"
#include "base/url/url.hpp"
#include "host_http/exchange.hpp"
#include "host_http/url_policy.hpp"

namespace tavrin::host_http {
namespace {

using boost::asio::awaitable;

// The argument record as the page sends it; copied into HostHttpRequest.
struct WireRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<std::string> body_base64;
  bool binary_response = false;
  static const auto& json_record() {
    // The order of the fields counts: the argument may also come as an array of the six values in
    // this order.
    static const auto r = json::record<WireRequest>(
        "struct HostHttpRequest", json::field("method", &WireRequest::method), json::field("url", &WireRequest::url),
        json::field_or_default("headers", &WireRequest::headers), json::field("body", &WireRequest::body),
        json::field_or_default("bodyBase64", &WireRequest::body_base64),
        json::field_or("binaryResponse", &WireRequest::binary_response, false));
    return r;
  }
};

bool is_tchar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. The neighbours stay
  // out, as '@' gives 0x60 and '[' gives 0x7b.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  // The empty test is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

// Stricter than check_header: bytes from 0x80 up fail here but pass there. An empty value passes
// both.
bool printable_header_value(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7e);
  });
}




}  // namespace

Limits& limits() {
  static Limits l;
  return l;
}

// Checks only the record's shape; URL, method and headers are judged in host_http_execute. Both
// bodies may be set at this point.
Result<HostHttpRequest> decode_host_http_request(const json::Value& v) {
  auto w = json::decode_value<WireRequest>(v);
  if (!w) return std::move(w).take_error();
  HostHttpRequest r;
  r.method = std::move(w->method);
  r.url = std::move(w->url);
  r.headers = std::move(w->headers);
  r.body = std::move(w->body);
  r.body_base64 = std::move(w->body_base64);
  r.binary_response = w->binary_response;
  return r;
}

json::Value HostHttpResponse::to_json() const {
  json::Value v = json::Value::object();
  v["status"] = status;
  v["body"] = body;
  // An absent optional leaves its key out instead of writing null, while "body" is there even for
  // a binary response, as an empty string.
  if (body_base64) v["bodyBase64"] = *body_base64;
  if (content_type) v["contentType"] = *content_type;
  return v;
}

Status check_header(std::string_view name, std::string_view value) {
  if (!is_token(name)) return err("builder error: invalid HTTP header name");
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return err("builder error: invalid HTTP header value");
  }
  return {};
}

namespace {

// Reading a long URL takes milliseconds (a 64 KiB one about 8): the pool does it then.
awaitable<Result<url::Url>> judge_url(fw::AppHandle app, const std::string& url) {
  // Exactly 8192 bytes are still read inline; 8193 go to the pool. The URL is held by reference,
  // so the caller's string must outlive the await.
  if (url.size() <= kPoolUrlBytes) co_return check_host_http_url(url);
  // Named first: GCC 12 destroys a closure made inside a co_await operand twice.
  auto work = [url] { return std::optional(check_host_http_url(url)); };
  auto judged = co_await app.offload(std::move(work));
  co_return std::move(*judged);
}

}  // namespace

awaitable<Result<HostHttpResponse>> host_http_execute(fw::AppHandle app, HostHttpRequest req) {
  // 1. URL policy, before anything else. What it parsed is what is sent.
  auto judged = co_await judge_url(app, req.url);
  if (!judged) co_return std::move(judged).take_error();
  // 2. Method: trimmed, a token, sent as written.
  std::string method(text::trim_unicode_ws(req.method));
  // Surrounding whitespace is gone by now, but case is kept: " get " is sent as "get". An empty
  // method fails here too.
  if (!is_token(method)) co_return err("unsupported HTTP method: " + method);
  // 3. Time limit over the whole exchange, redirects included.
  auto limit = (req.body_base64 || req.binary_response) ? limits().binary_request : limits().request;
  // A fixed point in time, not a duration: each redirect hop copies it with the spec, so a hop
  // gets only what the earlier ones left over.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // 6. Body.
  std::optional<std::string> body;
  // When both bodies are given, bodyBase64 wins and the text body is ignored.
  if (req.body_base64) {
    auto bytes = encoding::base64_decode(*req.body_base64);
    if (!bytes) co_return err("invalid bodyBase64: " + bytes.error());
    body = std::string(bytes->begin(), bytes->end());
  } else if (req.body) {
    body = std::move(*req.body);
  }

  // 7. Headers that a well-formed HTTP client would refuse fail the request when it is sent.
  for (const auto& [name, value] : req.headers) {
    if (auto ok = check_header(name, value); !ok) co_return err("host request failed: " + ok.error());
  }
  RequestSpec spec{method, judged->href(), req.headers, std::move(body), deadline};
  auto opened = co_await open_following_redirects(std::move(spec));
  // Past this check the exchange is not null, since open_following_redirects returns either an
  // error or an exchange.
  if (opened.error) co_return err("host request failed: " + *opened.error);
  auto& ex = *opened.exchange;
  const ResponseHead* head = &opened.head;
  {
    // 8. Status and content type.
    HostHttpResponse resp;
    resp.status = static_cast<std::uint16_t>(head->status);
    // A content type with other bytes is left out of the reply; the request itself still succeeds.
    if (head->content_type && printable_header_value(*head->content_type)) resp.content_type = head->content_type;
    // 9. The whole body, up to the cap; the exchange is dropped (and so cancelled) past it.
    const std::size_t cap = req.binary_response ? limits().binary_body : limits().text_body;
    std::string bytes;
    for (;;) {
      auto e = co_await ex.next();
      if (!e) break;
      if (e->kind == ExchangeEvent::Kind::Data) {
        // Compared with the room left, which cannot wrap because bytes never exceeds cap. With a
        // cap of 100 and 90 held, a piece of 10 fits and one of 11 fails.
        if (e->data.size() > cap - bytes.size()) co_return err("host request failed: response body too large");
        // Grow by doubling, but never past the cap.
        if (bytes.size() + e->data.size() > bytes.capacity()) {
          // With a 64 MiB cap, a full 40 MiB buffer grows to 64, not 80. The check above ensures
          // that the capped size still holds the piece.
          bytes.reserve(std::min(cap, std::max(bytes.capacity() * 2, bytes.size() + e->data.size())));
        }
        bytes += e->data;
      }
      if (e->kind == ExchangeEvent::Kind::Done) {
        // The head had already arrived, hence a prefix of its own; the bytes gathered so far are
        // discarded.
        if (e->error) co_return err("host response body: " + *e->error);
        break;
      }
    }
    // 10. Text or base64.
    if (req.binary_response) {
      resp.body_base64 = encoding::base64_encode(bytes);
    } else {
      // Invalid UTF-8 does not fail the request, and a charset named in the content type is not
      // consulted.
      resp.body = encoding::utf8_decode_lossy(bytes);
    }
    co_return resp;
  }
}

std::string status_with_reason(long code) {
  // The names of the HTTP Status Code Registry (HTTP Semantics and its companions). 306 and 418
  // are registered as unused and have no name.
  static const std::pair<long, const char*> kReasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
      {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
      {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
      {413, "Content Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {421, "Misdirected Request"},
      {422, "Unprocessable Content"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  for (const auto& [c, r] : kReasons) {
    if (c == code) return std::to_string(code) + " " + r;
  }
  // A code outside the table still gives a usable text: 299 becomes "299 <unknown status code>".
  return std::to_string(code) + " <unknown status code>";
}

}  // namespace tavrin::host_http
