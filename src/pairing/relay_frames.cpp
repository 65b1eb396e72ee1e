/*
 * Builds and recognises the JSON array messages exchanged with the relay. Each reader parses the
 * text afresh and keeps no state, so the caller can try a frame against the reader of its current
 * phase and drop it when nothing matches. Only the login answer has a separate failure result; the
 * other readers treat malformed and unrelated frames alike.
 */
#include "pairing/relay_frames.hpp"

#include "base/json/json.hpp"

namespace tavrin::pairing {
namespace {

using kavel::pairing::Event;

// The message as a JSON array, or nothing.
std::optional<json::Value> read_array(std::string_view text) {
  auto v = json::parse(text);
  if (!v || !v->is_array()) return std::nullopt;
  return std::move(*v);
}

bool is_string(const json::Value& v, std::string_view s) { return v.is_string() && v.get_ref<const std::string&>() == s; }

std::string wrap(std::string_view name, const Event& event) {
  std::string out = "[";
  json::append_quoted(out, name);
  out += ',';
  // The event text is already JSON and is spliced in as it is; quoting it would turn the object
  // into a string.
  out += kavel::pairing::event_to_text(event);
  out += ']';
  return out;
}

}  // namespace

std::string auth_message(const Event& event) { return wrap("AUTH", event); }
std::string event_message(const Event& event) { return wrap("EVENT", event); }

std::string req_message(std::string_view session_pubkey_hex) {
  json::Value filter = json::Value::object();
  filter["kinds"] = json::Value::array({kavel::pairing::kPairingKind});
  filter["#p"] = json::Value::array({std::string(session_pubkey_hex)});
  return json::dump_sorted(json::Value::array({"REQ", std::string(kSubscriptionId), std::move(filter)}));
}

std::optional<std::string> parse_auth_challenge(std::string_view text) {
  auto a = read_array(text);
  // The size test must come first, since the elements are then indexed directly; extra elements
  // are ignored.
  if (!a || a->size() < 2 || !is_string((*a)[0], "AUTH") || !(*a)[1].is_string()) return std::nullopt;
  return (*a)[1].get<std::string>();
}

AuthOk parse_auth_ok_frame(std::string_view text, std::string_view expected_id) {
  auto a = read_array(text);
  if (!a || a->empty() || !is_string((*a)[0], "OK")) return {};
  auto failed = [](std::string e) { return AuthOk{AuthOk::Kind::Failed, std::move(e)}; };
  if (a->size() < 3) return failed("malformed auth OK frame");
  if (!(*a)[1].is_string()) return failed("auth OK event id must be a string");
  // An OK for another event is passed over before its flag is looked at, so only the answer to
  // this login can accept or reject it.
  if ((*a)[1].get_ref<const std::string&>() != expected_id) return {};
  if (!(*a)[2].is_boolean()) return failed("auth OK success flag must be a boolean");
  if ((*a)[2].get<bool>()) return {AuthOk::Kind::Accepted, {}};
  std::string reason = "auth rejected";
  if (a->size() >= 4 && (*a)[3].is_string()) reason = (*a)[3].get<std::string>();
  return failed("auth rejected: " + reason);
}

bool is_eose_frame(std::string_view text) {
  auto a = read_array(text);
  return a && a->size() >= 2 && is_string((*a)[0], "EOSE") && is_string((*a)[1], kSubscriptionId);
}

// Nothing is returned both for another subscription's event and for one that event_from_value
// cannot read.
std::optional<Event> parse_event_frame(std::string_view text, std::string_view subscription_id) {
  auto a = read_array(text);
  if (!a || a->size() < 3 || !is_string((*a)[0], "EVENT") || !is_string((*a)[1], subscription_id)) return std::nullopt;
  auto event = kavel::pairing::event_from_value((*a)[2]);
  if (!event) return std::nullopt;
  return std::move(*event);
}

}  // namespace tavrin::pairing
