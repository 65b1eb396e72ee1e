/*
 * Turns a tenant address into the relay URL at which pairing takes place. One step reduces the
 * page's argument or the configured tenant to a checked WebSocket origin; the next fetches that
 * origin's information document over HTTP, following redirects, and classifies it; the last
 * combines origin and classification into a URL. Faults in the first and last steps come back as
 * errors, while a fault in the fetch falls back to the tenant relay itself.
 */
#include "pairing/relay_discovery.hpp"

#include <memory>
#include <utility>

#include "base/common/text.hpp"
#include "base/url/url.hpp"
#include "host_http/exchange.hpp"
#include "lib/tenant/tenant.hpp"
#include "pairing/limits.hpp"

namespace tavrin::pairing {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Lower-cased host without the square brackets of an IPv6 address.
std::string bare_host(const url::Url& u) {
  std::string h = text::ascii_lower(u.host());
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

// Exact match on a host already passed through bare_host: "[::1]" matches only once its brackets
// are gone.
bool is_loopback_name(const std::string& bare) { return bare == "localhost" || bare == "127.0.0.1" || bare == "::1"; }

// Redirects the relay information request follows, as an HTTP client does by default.
constexpr int kMaxRedirects = 10;
// A relay information document is a few hundred bytes; anything past this is not one.
constexpr std::size_t kMaxInfoBody = 1 << 20;

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// `ok` means the exchange ended properly, whatever its status; the default value stands for every
// failure.
struct Fetched {
  bool ok = false;
  long status = 0;
  std::optional<std::string> location;
  std::string body;
};

// One GET, head and whole body, before the deadline. Redirect answers come back with their
// location and without their body.
boost::asio::awaitable<Fetched> fetch_once(const std::string& target, std::chrono::steady_clock::time_point deadline) {
  host_http::RequestSpec spec;
  spec.method = "GET";
  spec.url = target;
  spec.headers = {{"Accept", "application/nostr+json"}};
  spec.deadline = deadline;
  auto exchange = std::make_unique<host_http::Exchange>(std::move(spec));
  Fetched out;
  bool head_seen = false;
  for (;;) {
    auto ev = co_await exchange->next();
    if (!ev) co_return Fetched{};
    switch (ev->kind) {
      case host_http::ExchangeEvent::Kind::Head:
        head_seen = true;
        out.status = ev->head.status;
        out.location = ev->head.location;
        // A redirect without a location is not returned here: its body is read like that of an
        // ordinary answer.
        if (is_redirect(out.status) && out.location) {
          out.ok = true;
          co_return out;
        }
        break;
      case host_http::ExchangeEvent::Kind::Data:
        out.body += ev->data;
        // Checked after each chunk, so a body of exactly 1048576 bytes still passes and one byte
        // more discards the whole answer.
        if (out.body.size() > kMaxInfoBody) co_return Fetched{};
        break;
      case host_http::ExchangeEvent::Kind::Done:
        if (ev->error || !head_seen) co_return Fetched{};
        out.ok = true;
        co_return out;
    }
  }
}

}  // namespace

Result<std::string> tenant_pairing_relay_url(const std::optional<std::string>& argument) {
  std::string source;
  if (argument) source = std::string(text::trim_unicode_ws(*argument));
  // An argument that is blank after trimming counts as absent and falls back to the configured
  // tenant.
  if (source.empty()) source = tenant::tenant_url();
  std::string s(text::strip_trailing(text::trim_unicode_ws(source), '/'));
  if (s.empty()) return err("tenant URL missing");

  std::string mapped;
  if (starts_with(s, "https://")) {
    mapped = "wss://" + s.substr(8);
  } else if (starts_with(s, "http://")) {
    mapped = "ws://" + s.substr(7);
  } else if (starts_with(s, "wss://") || starts_with(s, "ws://")) {
    mapped = s;
  } else {
    mapped = "wss://" + s;
  }
  auto parsed = url::parse(mapped);
  if (!parsed) return err("invalid tenant URL: " + parsed.error());
  std::string origin = parsed->origin();
  auto u = url::parse(origin);
  if (!u) return err("invalid tenant URL: " + u.error());
  if (!u->has_host() || u->host().empty()) return err("tenant URL missing host");

  const std::string& scheme = u->scheme();
  if (is_loopback_name(bare_host(*u))) {
    if (scheme != "ws" && scheme != "wss") return err("WebSocket scheme not allowed: " + scheme + "://" + u->host());
    return origin;
  }
  if (scheme != "wss") return err("WebSocket scheme not allowed: " + scheme + "://" + u->host());
  if (!tenant::is_tenant_ws_origin(origin)) {
    return err("pairing origin not allowed: " + origin + " (expected " + tenant::tenant_ws_origin() +
               " or wss://{slug}." + std::string(tenant::builtin_tenant_host()) + ")");
  }
  return origin;
}

// Only the scheme is swapped; a path stays, and text with another scheme comes back merely
// trimmed.
std::string relay_http_origin(std::string_view url) {
  std::string s(text::strip_trailing(text::trim_unicode_ws(url), '/'));
  if (s.empty()) return s;
  if (starts_with(s, "wss://")) return "https://" + s.substr(6);
  if (starts_with(s, "ws://")) return "http://" + s.substr(5);
  return s;
}

// A usable "pairing_relay_url" wins over "supported_nips"; one that is not a string, does not
// parse or is not ws or wss is ignored, and the list still decides.
RelayDiscovery relay_url_from_info(const json::Value& info) {
  if (!info.is_object()) return RelayDiscovery::same_relay();
  if (auto it = info.find("pairing_relay_url"); it != info.end() && it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    auto u = url::parse(text);
    if (u && (u->scheme() == "ws" || u->scheme() == "wss") && u->has_host() && !u->host().empty()) {
      return RelayDiscovery::named(text);
    }
  }
  if (auto it = info.find("supported_nips"); it != info.end() && it->is_array()) {
    for (const auto& nip : *it) {
      // Unsigned and signed numbers are each read in their own stored type, so no value is
      // narrowed before the comparison; 43.0 or "43" does not count.
      if (nip.is_number_unsigned() && nip.get<std::uint64_t>() == 43) return RelayDiscovery::pair_path();
      if (nip.is_number_integer() && !nip.is_number_unsigned() && nip.get<std::int64_t>() == 43) {
        return RelayDiscovery::pair_path();
      }
    }
  }
  return RelayDiscovery::same_relay();
}

boost::asio::awaitable<RelayDiscovery> discover_pairing_relay(std::string tenant_relay_url) {
  // The tenant relay URL is the serialised origin of a parsed URL (tenant_pairing_relay_url), and
  // every redirect target below is a parsed href: the request goes where those were read to point.
  std::string target;
  if (starts_with(tenant_relay_url, "wss://")) {
    target = "https://" + tenant_relay_url.substr(6);
  } else if (starts_with(tenant_relay_url, "ws://")) {
    target = "http://" + tenant_relay_url.substr(5);
  } else {
    co_return RelayDiscovery::same_relay();
  }
  // One absolute deadline covers all hops, so a chain of redirects cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + limits().relay_info;
  for (int hop = 0;; ++hop) {
    Fetched got = co_await fetch_once(target, deadline);
    if (!got.ok) co_return RelayDiscovery::same_relay();
    if (is_redirect(got.status) && got.location) {
      // Hops 0 to 9 may each follow a redirect; a redirect answered at hop 10, the eleventh
      // request, gives up.
      if (hop >= kMaxRedirects) co_return RelayDiscovery::same_relay();
      auto base = url::parse(target);
      if (!base) co_return RelayDiscovery::same_relay();
      auto next = url::parse(*got.location, *base);
      if (!next || (next->scheme() != "http" && next->scheme() != "https")) co_return RelayDiscovery::same_relay();
      target = next->href();
      continue;
    }
    auto value = json::parse(got.body);
    if (!value) co_return RelayDiscovery::same_relay();
    co_return relay_url_from_info(*value);
  }
}

Result<std::string> choose_pairing_relay_url(const std::string& tenant_relay_url, const RelayDiscovery& discovery) {
  switch (discovery.kind) {
    case RelayDiscovery::Kind::Named:
      return discovery.url;
    case RelayDiscovery::Kind::PairPath: {
      auto u = url::parse(tenant_relay_url);
      if (!u) return err("invalid relay URL: " + u.error());
      std::string path(text::strip_trailing(u->pathname(), '/'));
      path += "/pair";
      if (auto set = u->set_pathname(path); !set) return err("invalid relay URL: " + set.error());
      return u->href();
    }
    case RelayDiscovery::Kind::SameRelay:
      break;
  }
  return tenant_relay_url;
}

// False also covers a URL that does not parse or has no host, so it does not prove that the URL is
// usable.
bool is_loopback_relay_url(std::string_view url) {
  auto u = url::parse(url);
  if (!u || !u->has_host()) return false;
  return is_loopback_name(bare_host(*u));
}

std::string loopback_relay_refusal() {
  return "Pairing QR would point at this computer's localhost. The phone cannot reach it. Set PLATFORM_TENANT_URL=wss://" +
         std::string(tenant::builtin_tenant_host()) + ".";
}

PairingLimits& limits() {
  // Built on the first call and handed out by reference, so a changed limit applies to deadlines
  // computed afterwards, not to those already running.
  static PairingLimits l;
  return l;
}

}  // namespace tavrin::pairing
