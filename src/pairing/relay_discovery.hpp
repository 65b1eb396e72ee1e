#pragma once
// The two URLs of a pairing start: the tenant relay URL (the community relay's WebSocket origin,
// from the page's argument or the configured tenant) and the pairing relay URL (where the phone
// and the desktop meet; the tenant relay's information document may name another relay, or ask
// for its "/pair" path). Also the HTTP form of the tenant relay URL, which the credentials carry,
// and the test that refuses a pairing relay on this computer.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/common/result.hpp"
#include "base/json/json.hpp"

namespace tavrin::pairing {

// What the relay information document says about the pairing relay.
struct RelayDiscovery {
  enum class Kind { Named, PairPath, SameRelay };
  Kind kind = Kind::SameRelay;
  std::string url;  // Named: "pairing_relay_url" exactly as the document gives it

  static RelayDiscovery named(std::string u) { return {Kind::Named, std::move(u)}; }
  static RelayDiscovery pair_path() { return {Kind::PairPath, {}}; }
  static RelayDiscovery same_relay() { return {Kind::SameRelay, {}}; }
  friend bool operator==(const RelayDiscovery&, const RelayDiscovery&) = default;
};

// The tenant relay URL: "wss://host[:port]" or "ws://host[:port]" (loopback hosts only for ws),
// a loopback origin or one of the tenant's own. Errors: "tenant URL missing",
// "invalid tenant URL: {}", "tenant URL missing host", "WebSocket scheme not allowed: {}://{}",
// "pairing origin not allowed: {} (expected {} or wss://{slug}.<tenant host>)".
Result<std::string> tenant_pairing_relay_url(const std::optional<std::string>& argument);

// "wss://" -> "https://", "ws://" -> "http://", after trimming white space and trailing "/".
std::string relay_http_origin(std::string_view url);

// The outcome of a parsed relay information document.
RelayDiscovery relay_url_from_info(const json::Value& info);

// Fetches the tenant relay's information document (GET on its HTTP form, "Accept:
// application/nostr+json", the whole exchange within the limit) and reads it. Every fault gives
// SameRelay; nothing is reported.
boost::asio::awaitable<RelayDiscovery> discover_pairing_relay(std::string tenant_relay_url);

// The pairing relay URL. Error (PairPath only): "invalid relay URL: {}".
Result<std::string> choose_pairing_relay_url(const std::string& tenant_relay_url, const RelayDiscovery& discovery);

// The URL names this computer: its host is localhost, 127.0.0.1 or ::1.
bool is_loopback_relay_url(std::string_view url);

// The refusal of a loopback pairing relay.
std::string loopback_relay_refusal();

}  // namespace tavrin::pairing
