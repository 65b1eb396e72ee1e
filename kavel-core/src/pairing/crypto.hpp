#pragma once
// Key derivations of the pairing and the pairing link.
//
//   session id       hkdf_sha256(salt empty, secret, "nostr-pair-session-id")
//   SAS key          hkdf_sha256(salt secret, ECDH x coordinate, "nostr-pair-sas-v1")
//   SAS code         first four bytes of the SAS key, big-endian, modulo 1,000,000; six digits
//   transcript hash  hkdf_sha256(salt secret, session id | own key | peer key | SAS key,
//                                "nostr-pair-transcript-v1")
//   link             nostrpair://<pubkey hex>?secret=<hex>&relay=<percent-encoded>...&v=1
// All values are 32 bytes; the secret ones come in wiping buffers.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto/primitives.hpp"
#include "base/secret/secret.hpp"

namespace kavel::pairing {

using Bytes32 = std::array<std::uint8_t, 32>;
using Span32 = std::span<const std::uint8_t, 32>;
using ByteSpan = std::span<const std::uint8_t>;

inline constexpr std::string_view kSessionIdInfo = "nostr-pair-session-id";
inline constexpr std::string_view kSasInfo = "nostr-pair-sas-v1";
inline constexpr std::string_view kTranscriptInfo = "nostr-pair-transcript-v1";

// RFC 5869 with SHA-256 and 32 bytes of output (one block). An empty salt is an HMAC key of no
// bytes, which gives the same result as 32 zero bytes.
tavrin::Secret32 hkdf_sha256(ByteSpan salt, ByteSpan ikm, ByteSpan info);

tavrin::Secret32 derive_session_id(Span32 secret);

struct Sas {
  std::uint32_t code = 0;  // 0 to 999,999
  tavrin::Secret32 key;
};
// shared_secret: the raw ECDH x coordinate (not hashed); secret: the pairing secret.
Sas derive_sas(Span32 shared_secret, Span32 secret);
// The code as exactly six decimal digits ("000007").
std::string format_sas_code(std::uint32_t code);

Bytes32 transcript_hash(Span32 secret, Span32 session_id, Span32 own_public_key, Span32 peer_public_key,
                        Span32 sas_key);

// All 32 byte pairs are compared, with no branch or early exit that depends on the data.
bool constant_time_eq(Span32 a, Span32 b);

// What the link is made of. The secret is wiped when the value is destroyed.
struct PairingQr {
  std::vector<std::string> relays;
  Bytes32 session_pubkey{};
  tavrin::Secret32 secret;
  std::uint32_t version = 1;
};

// Every byte of a relay URL other than A-Z, a-z and 0-9 becomes %XX (upper-case hex digits);
// "&v=1" ends the link whatever `version` holds.
std::string pairing_qr_uri(const PairingQr& qr);
std::string percent_encode_relay(std::string_view relay);

}  // namespace kavel::pairing
