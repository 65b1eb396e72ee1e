#pragma once
// Nostr events (NIP-01) as the pairing core builds, signs, checks and writes them.
//
// JSON form, keys in this order: {"id","pubkey","created_at","kind","tags","content","sig"};
// id and pubkey are 64 lower-case hex digits, sig 128. The id is the SHA-256 of
// [0,"<pubkey>",<created_at>,<kind>,<tags>,"<content>"] written compactly (strings escaped as
// JSON.stringify does).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "base/crypto/secp256k1.hpp"
#include "base/json/json.hpp"
#include "kavel-core/src/pairing/crypto.hpp"

namespace kavel::pairing {

using Tag = std::vector<std::string>;
using Tags = std::vector<Tag>;
using Signature = std::array<std::uint8_t, 64>;

inline constexpr std::uint16_t kPairingKind = 24134;

// An event still to be signed. created_at: none means "now" for whoever signs it.
struct UnsignedEvent {
  std::uint16_t kind = 0;
  Tags tags;
  std::string content;
  std::optional<std::uint64_t> created_at;
};

struct Event {
  Bytes32 id{};
  Bytes32 pubkey{};  // x-only key as written; not checked to lie on the curve until verified
  std::uint64_t created_at = 0;
  std::uint16_t kind = 0;
  Tags tags;
  std::string content;
  Signature sig{};

  std::string id_hex() const;
  std::string pubkey_hex() const;
  friend bool operator==(const Event&, const Event&) = default;
};

// The NIP-01 id of the given fields.
Bytes32 compute_event_id(Span32 pubkey, std::uint64_t created_at, std::uint16_t kind, const Tags& tags,
                         std::string_view content);

// Signs with the key pair: id, then BIP-340 over the id with the given auxiliary data.
// Errors: the signing library's text ("signature error").
tavrin::Result<Event> sign_event(const tavrin::crypto::KeyPair& keys, std::uint64_t created_at, std::uint16_t kind,
                                 Tags tags, std::string content, Span32 aux_rand);

// The id recomputes ("invalid event id") and the signature verifies under pubkey ("invalid
// signature", also for a pubkey that is not a curve point).
tavrin::Status verify_event(const Event& event);
inline constexpr std::string_view kBadEventId = "invalid event id";
inline constexpr std::string_view kBadSignature = "invalid signature";

tavrin::json::Value event_to_json(const Event& event);
// Compact JSON text of the event (what follows "EVENT", in relay messages).
std::string event_to_text(const Event& event);

// Reads a NIP-01 event object (members in any order, others ignored): id and pubkey 64 hex
// digits, sig 128 (either case), created_at a u64, kind a u16, tags an array of arrays of
// strings, content a string. Nothing is verified here. Errors name the member
// ("event id: expected 64 hex digits, got 3") or are the JSON reading texts.
tavrin::Result<Event> event_from_value(const tavrin::json::Value& value);
tavrin::Result<Event> event_from_text(std::string_view text);

}  // namespace kavel::pairing
