/*
 * Performs a GET over libcurl and follows redirects itself, one fresh curl handle per hop, so that
 * each target passes the https and loopback checks before a request goes out to it. During a
 * transfer curl calls on_header, on_write and on_progress on the calling thread; they share one
 * Exchange, which lives on the stack of fetch for that hop. on_header decides whether a response
 * is a redirect or the final one, and only the final one reaches the sink, head first and then
 * body. After the transfer fetch reads the Exchange to tell success, the next hop and the kinds of
 * failure apart.
 */
#include "framework/updater/fetch.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/common/text.hpp"

namespace tavrin::fw::updater {
namespace {

// The state of one hop. fetch makes a new one for each request, so a redirect, a count or an error
// of an earlier hop cannot leak into the next.
struct Exchange {
  FetchSink* sink = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  CURL* easy = nullptr;
  std::string url;
  bool final_head = false;  // the head handed to the sink belongs to this response
  std::optional<std::string> location;  // of the current header block
  std::optional<std::string> redirect;  // where the final block of this exchange sends us
  std::optional<std::uint64_t> expected;
  std::uint64_t received = 0;
  std::optional<std::string> sink_error;
};

// Other 3xx codes, such as 304, are not followed; the sink gets them as a final response.
bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// curl calls this once per header line, and once more with the blank line that ends a block. A
// response can have several blocks, for example a 103 before the 200, so the decision waits for
// the blank line. Returning anything but size * n makes curl stop the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  // Without this, header lines that arrive after the body could lead to a second on_head.
  if (x->final_head) return size * n;  // trailers after the body
  if (line.rfind("HTTP/", 0) == 0) {
    x->location.reset();  // a new block
    return size * n;
  }
  if (line != "\r\n" && line != "\n") {
    auto colon = line.find(':');
    if (colon != std::string_view::npos && text::iequals_ascii(line.substr(0, colon), "location")) {
      x->location = std::string(text::trim_ascii_ws(line.substr(colon + 1)));
    }
    return size * n;
  }
  // The end of a header block.
  long status = 0;
  curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return size * n;  // informational
  // final_head stays false here, which is how on_write knows to drop the redirect's body. A
  // redirect status without a usable Location falls through and counts as a final response.
  if (is_redirect(status) && x->location && !x->location->empty()) {
    x->redirect = x->location;
    return size * n;
  }
  FetchHead head;
  head.status = status;
  head.url = x->url;
  // curl reports -1 when the server announced no length; content_length then stays empty, and a
  // short body cannot be recognised as Incomplete.
  curl_off_t length = -1;
  if (curl_easy_getinfo(x->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  x->expected = head.content_length;
  x->final_head = true;
  // The sink may refuse here, for example because of the status. Its error is stored first, since
  // curl itself will only report a write error.
  if (auto ok = x->sink->on_head(head); !ok) {
    x->sink_error = ok.error();
    return 0;
  }
  return size * n;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  if (!x->final_head) return size * n;  // the body of a redirect
  // A return of 0 for a non-empty chunk ends the transfer; fetch finds the cause in the cancelled
  // flag or in sink_error.
  if (x->cancelled && x->cancelled->load()) return 0;
  x->received += size * n;
  if (auto ok = x->sink->on_data({reinterpret_cast<const std::uint8_t*>(data), size * n}); !ok) {
    x->sink_error = ok.error();
    return 0;
  }
  return size * n;
}

// A return other than 0 aborts the transfer. curl also calls this while no data flows, so a
// stalled exchange can be cancelled too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  return x->cancelled && x->cancelled->load() ? 1 : 0;
}

// A Location value (absolute, or relative to the URL that sent it) as an absolute URL.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  // The handle first holds the base, and setting a relative URL on it then resolves against that
  // base: "/b/new" on a base with the path "/a/old" keeps the host and yields the path "/b/new". A
  // scheme curl does not support is let through, so that the https check in fetch can report the
  // full URL as NotHttps.
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  char* text = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    out = text;
  }
  curl_free(text);
  curl_url_cleanup(u);
  return out;
}

// Uses curl's own parser, so the host that is checked is read the same way as the host curl
// connects to.
std::optional<std::string> host_of(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    out = host;
  }
  curl_free(host);
  curl_url_cleanup(u);
  return out;
}

struct EasyFree {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() > kScheme.size() && text::iequals_ascii(url.substr(0, kScheme.size()), kScheme);
}

bool is_loopback_host(std::string_view host) {
  std::string h;
  for (char c : host) h.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (!h.empty() && h.back() == '.') h.pop_back();
  if (h == "localhost") return true;
  in_addr v4{};
  // In host byte order the first octet is the top byte, so the shift by 24 leaves it alone, and
  // 127 covers the whole block.
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // The length test also keeps the substr below valid; a lone "[" would otherwise give a length of
  // -1.
  if (h.size() < 2 || h.front() != '[' || h.back() != ']') return false;
  h = h.substr(1, h.size() - 2);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // A mapped address holds its IPv4 part in bytes 12 to 15, so byte 12 is the first octet.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool leads_to_loopback(const std::string& from, const std::string& to) {
  auto a = host_of(from);
  auto b = host_of(to);
  // Going from loopback to loopback is allowed, which lets a local server redirect to itself.
  return a && b && !is_loopback_host(*a) && is_loopback_host(*b);
}

std::optional<FetchError> fetch(const FetchRequest& request, FetchSink& sink) {
  static std::once_flag init;
  // curl's global setup must run once before handles are used; call_once keeps that true when
  // several threads fetch at the same time.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto fail = [](FetchError::Kind kind, std::string text) {
    FetchError f;
    f.kind = kind;
    f.text = std::move(text);
    return f;
  };

  std::unique_ptr<curl_slist, ListFree> headers;
  // Appending to a list that is not empty returns the same head pointer. release() gives it up
  // first, as reset() would otherwise free the list it has just been given.
  for (const auto& h : request.headers) headers.reset(curl_slist_append(headers.release(), h.c_str()));
  std::unique_ptr<curl_slist, ListFree> connect_to;
  for (const auto& c : request.connect_to) connect_to.reset(curl_slist_append(connect_to.release(), c.c_str()));
  auto started = std::chrono::steady_clock::now();
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    // At the top of the loop, so it covers the first URL and each redirect target alike.
    if (!is_https_url(url)) return fail(FetchError::Kind::NotHttps, url);
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return fail(FetchError::Kind::Transport, "failed to create a transfer");
    CURL* e = easy.get();
    Exchange x;
    x.sink = &sink;
    x.cancelled = request.cancelled;
    x.easy = e;
    x.url = url;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, each target checked
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
    // curl calls the progress function only when NOPROGRESS is 0; cancelling depends on it.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect.count()));
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (connect_to) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connect_to.get());
    if (!request.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.ca_file.c_str());
    if (request.total.count() > 0) {
      // The limit spans all hops: with a total of 10000 ms and 4000 ms used by earlier hops, this
      // one gets 6000. At least 1 is passed, because 0 means no limit to curl.
      auto left = request.total - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
    } else {
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall.count()));
    }

    CURLcode code = curl_easy_perform(e);
    // The order of these checks matters. A cancel or a refusing sink also makes curl return an
    // error, so both are looked at before the code; a cancel set just as the transfer finished
    // still counts as cancelled.
    if (request.cancelled && request.cancelled->load()) return fail(FetchError::Kind::Cancelled, "cancelled");
    if (x.sink_error) return fail(FetchError::Kind::Sink, *x.sink_error);
    if (code != CURLE_OK) {
      // Any failure partway through a body of known length lands here, a time-out included: 400 of
      // 1000 bytes gives received 400 and expected 1000.
      if (x.final_head && x.expected && x.received < *x.expected) {
        FetchError f = fail(FetchError::Kind::Incomplete, curl_easy_strerror(code));
        f.received = x.received;
        f.expected = x.expected;
        return f;
      }
      std::string text = curl_easy_strerror(code);
      if (errbuf[0]) text += std::string(": ") + errbuf;
      return fail(FetchError::Kind::Transport, text);
    }
    // Success means that a final response was delivered in full, whatever its status; a 404 ends
    // here too unless the sink refused its head.
    if (x.final_head) return std::nullopt;
    if (!x.redirect) return fail(FetchError::Kind::Transport, "the server sent no response");
    // hop starts at 0, so max_redirects = 10 allows 11 requests, and a redirect from the eleventh
    // is an error.
    if (hop >= request.max_redirects) return fail(FetchError::Kind::Transport, "too many redirects");
    auto next = resolve(url, *x.redirect);
    if (!next) return fail(FetchError::Kind::Transport, "invalid redirect location " + *x.redirect);
    if (leads_to_loopback(url, *next)) return fail(FetchError::Kind::Refused, "redirect to a loopback address refused");
    url = *next;
  }
}

}  // namespace tavrin::fw::updater
