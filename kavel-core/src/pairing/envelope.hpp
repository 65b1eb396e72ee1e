#pragma once
// The envelope of a pairing message: a kind-24134 event signed by the sender's session key,
// addressed by one "p" tag to the recipient's session key, its content the NIP-44 v2 encryption
// of the message's JSON between the two session keys.
//
// Checks of an incoming event, in this order (the first failure is returned):
//   id recomputes          "invalid pubkey: event verification failed: invalid event id"
//   signature verifies     "invalid pubkey: event verification failed: invalid signature"
//   not accepted before    "unexpected message type: expected new event, got duplicate event id"
//   kind 24134             "unexpected message type: expected kind 24134, got kind {}"
//   "p" tag names us       "invalid pubkey: event p-tag does not match our ephemeral pubkey"
//   (check_sender) author is the peer once known
//                          "invalid pubkey: event from {author} but expected {peer}"
// Opening: content of 132 to 87,472 bytes ("unexpected message type: expected NIP-44 content
// (132–87472 chars), got {} chars"), decryption and UTF-8 ("NIP-44 error: ..."), plaintext
// shorter than 65,536 bytes ("... expected plaintext ≤ 65535 bytes, got {} bytes"), then the
// message reader ("JSON error: ...").
//
// These operations read the session only; accepting an event (recording its id) is the
// business of the session operations (session.hpp).
#include <cstdint>

#include "base/crypto/secp256k1.hpp"
#include "kavel-core/src/pairing/error.hpp"
#include "kavel-core/src/pairing/event.hpp"
#include "kavel-core/src/pairing/message.hpp"
#include "kavel-core/src/pairing/record.hpp"

namespace kavel::pairing {

inline constexpr std::uint64_t kCreatedAtSpread = 31;  // created_at = now - (draw mod 31)

// What sealing draws: the NIP-44 nonce, a 64-bit number for the created_at offset and the
// BIP-340 auxiliary data; and the clock.
struct SealInputs {
  std::uint64_t unix_now = 0;
  std::uint64_t offset_draw = 0;
  Bytes32 nonce{};
  Bytes32 aux{};
};

// Sealing with everything given (deterministic): the event from `sender` to `recipient`.
PairingResult<Event> seal_with(const tavrin::crypto::KeyPair& sender, Span32 recipient, const PairingMessage& message,
                               const SealInputs& inputs);

// Sealing for the session's peer, drawing from the session's environment in this order: the
// clock, the nonce (32 bytes), the offset (8 bytes, little-endian), the auxiliary data (32).
// Without a peer: "invalid pubkey: no peer pubkey set".
PairingResult<Event> seal_message(const PairingSession& session, const PairingMessage& message);

PairingResult<void> check_event(const PairingSession& session, const Event& event);
PairingResult<void> check_sender(const PairingSession& session, const Event& event);
// For an event that has passed check_event. The plaintext is wiped once read.
PairingResult<PairingMessage> open_message(const PairingSession& session, const Event& event);

// Opening without a session: the content checks, decryption with own secret key and the
// author's key, the plaintext checks and the reader (what open_message does).
PairingResult<PairingMessage> open_with(Span32 own_secret_key, const Event& event);

}  // namespace kavel::pairing
