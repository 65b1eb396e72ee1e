#pragma once
// The relay messages of a pairing session (NIP-01 client messages, NIP-42 login): writers for what
// the desktop sends, readers for what it recognises. Pure functions over text; a message the
// reader of the current phase does not recognise is simply not it.
#include <optional>
#include <string>
#include <string_view>

#include "kavel-core/src/pairing/event.hpp"

namespace tavrin::pairing {

// The one subscription of a pairing session.
inline constexpr std::string_view kSubscriptionId = "pair";

// ["AUTH",<event>]
std::string auth_message(const kavel::pairing::Event& event);
// ["REQ","pair",{"#p":["<session public key>"],"kinds":[24134]}]
std::string req_message(std::string_view session_pubkey_hex);
// ["EVENT",<event>]
std::string event_message(const kavel::pairing::Event& event);

// ["AUTH", "<challenge>", ...]: the challenge, copied unchanged (it may be empty).
std::optional<std::string> parse_auth_challenge(std::string_view text);

// The relay's answer to the login, read against the id of the login event.
struct AuthOk {
  enum class Kind { NotTheAnswer, Accepted, Failed };
  Kind kind = Kind::NotTheAnswer;
  std::string error;  // Failed: "malformed auth OK frame", "auth OK event id must be a string",
                      // "auth OK success flag must be a boolean", "auth rejected: {}"
};
AuthOk parse_auth_ok_frame(std::string_view text, std::string_view expected_id);

// ["EOSE","pair", ...]
bool is_eose_frame(std::string_view text);

// ["EVENT","<subscription_id>",<event>, ...]: the event as read (nothing verified here).
std::optional<kavel::pairing::Event> parse_event_frame(std::string_view text, std::string_view subscription_id);

}  // namespace tavrin::pairing
