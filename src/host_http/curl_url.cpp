/*
 * Parses a serialised URL with curl, copies its parts out of the handle and compares them one by
 * one with our parser's reading. curl_url_for drives this: read_with_curl fills a CurlTarget,
 * target_difference inspects its reading, and on agreement the handle is moved to the caller, so a
 * transfer gets the very handle that was compared. A failure at either step becomes an error, and
 * the handle is freed with the CurlTarget.
 */
#include "host_http/curl_url.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace tavrin::host_http {
namespace {

// Copies curl's allocated string and frees it here, so callers hold no curl memory. An absent part
// and a failed read both give nullopt; the caller decides which parts are required.
std::optional<std::string> get_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(h, part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

// IPv6 addresses compare as addresses: curl may write one the way inet_ntop does
// ("::ffff:127.0.0.1") where the URL Standard writes "::ffff:7f00:1".
bool same_host(const std::string& ours, const std::string& curls) {
  if (ours == curls) return true;
  auto inner = [](const std::string& h) -> std::optional<std::string> {
    if (h.size() < 2 || h.front() != '[' || h.back() != ']') return std::nullopt;
    return h.substr(1, h.size() - 2);
  };
  // Only two bracketed hosts are compared as addresses; names and IPv4 hosts must match character
  // for character. "[::1]" and "[0:0:0:0:0:0:0:1]" differ as text but parse to the same 16 bytes.
  auto a = inner(ours), b = inner(curls);
  if (!a || !b) return false;
  unsigned char x[16], y[16];
  return inet_pton(AF_INET6, a->c_str(), x) == 1 && inet_pton(AF_INET6, b->c_str(), y) == 1 &&
         std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace

Result<CurlTarget> read_with_curl(std::string_view text) {
  CurlUrl h(curl_url());
  if (!h) return err("out of memory");
  const std::string s(text);
  // Dot segments are left alone: the path sent is the path judged.
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_PATH_AS_IS); rc != CURLUE_OK) {
    return err(curl_url_strerror(rc));
  }
  CurlReading r;
  auto scheme = get_part(h.get(), CURLUPART_SCHEME);
  auto host = get_part(h.get(), CURLUPART_HOST);
  auto port = get_part(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = get_part(h.get(), CURLUPART_PATH);
  if (!scheme || !host || !port || !path) return err("incomplete URL");
  r.scheme = std::move(*scheme);
  r.host = std::move(*host);
  r.port = std::move(*port);
  r.path = std::move(*path);
  r.query = get_part(h.get(), CURLUPART_QUERY);
  r.zone_id = get_part(h.get(), CURLUPART_ZONEID);
  return CurlTarget{std::move(h), std::move(r)};
}

std::optional<std::string> target_difference(const url::Url& ours, const CurlReading& curls) {
  auto differs = [](std::string_view what, const std::string& theirs, const std::string& mine) {
    return std::string(what) + " " + theirs + " where we read " + mine;
  };
  if (curls.scheme != ours.scheme()) return differs("scheme", curls.scheme, ours.scheme());
  if (!same_host(ours.host(), curls.host)) return differs("host", curls.host, ours.host());
  // curl keeps the zone apart from the host, so the host comparison alone would not reveal it.
  if (curls.zone_id) return "an IPv6 zone " + *curls.zone_id;
  auto port = ours.port() ? ours.port() : url::default_port(ours.scheme());
  std::string our_port = port ? std::to_string(*port) : std::string();
  if (curls.port != our_port) return differs("port", curls.port, our_port);
  std::string path = ours.pathname();
  if (curls.path != path) return differs("path", curls.path, path);
  std::string our_query = ours.query().value_or("");
  std::string their_query = curls.query.value_or("");
  if (their_query != our_query) return differs("query", their_query, our_query);
  return std::nullopt;
}

Result<CurlUrl> curl_url_for(const url::Url& u) {
  auto target = read_with_curl(u.href());
  if (!target) return err("the HTTP client cannot read the URL: " + target.error());
  if (auto diff = target_difference(u, target->reading)) return err("the HTTP client reads the URL differently: " + *diff);
  return std::move(target->handle);
}

}  // namespace tavrin::host_http
