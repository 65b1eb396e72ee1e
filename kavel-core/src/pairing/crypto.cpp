/*
 * Derives the pairing's shared values from the link's secret and the ECDH result, and writes the
 * link itself. The derivations all go through hkdf_sha256 and differ in their info label, which
 * keeps their outputs apart even where the secret is the same. The session id needs the secret
 * alone, while derive_sas also needs the ECDH result; its key then feeds transcript_hash, so the
 * SAS comes first.
 */
#include "kavel-core/src/pairing/crypto.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/encoding/hex.hpp"

namespace kavel::pairing {

namespace {

ByteSpan ascii(std::string_view s) { return tavrin::crypto::as_bytes(s); }

}  // namespace

tavrin::Secret32 hkdf_sha256(ByteSpan salt, ByteSpan ikm, ByteSpan info) {
  tavrin::Secret32 prk = tavrin::crypto::hkdf_sha256_extract(salt, ikm);
  auto okm = tavrin::crypto::hkdf_sha256_expand(prk.span(), info, 32);
  if (!okm) {  // 32 bytes is always a valid length: only a broken crypto library gets here
    std::fprintf(stderr, "pairing: HKDF failed: %s\n", okm.error().c_str());
    std::abort();
  }
  return tavrin::Secret32(std::span<const std::uint8_t, 32>(okm->data(), 32));
}

tavrin::Secret32 derive_session_id(Span32 secret) { return hkdf_sha256({}, secret, ascii(kSessionIdInfo)); }

Sas derive_sas(Span32 shared_secret, Span32 secret) {
  Sas out;
  out.key = hkdf_sha256(secret, shared_secret, ascii(kSasInfo));
  const std::uint32_t first = (std::uint32_t{out.key[0]} << 24) | (std::uint32_t{out.key[1]} << 16) |
                              (std::uint32_t{out.key[2]} << 8) | std::uint32_t{out.key[3]};
  // Key bytes 00 0F 42 47 read as 1,000,007, which leaves code 7, shown as "000007".
  out.code = first % 1000000u;
  return out;
}

std::string format_sas_code(std::uint32_t code) {
  char buf[16];
  // Reducing again keeps the text at six digits even for a code that did not come from derive_sas.
  std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(code % 1000000u));
  return buf;
}

Bytes32 transcript_hash(Span32 secret, Span32 session_id, Span32 own_public_key, Span32 peer_public_key,
                        Span32 sas_key) {
  tavrin::SecretArray<128> input;
  // Each field has its fixed 32-byte slot, so swapping the two public keys changes the hash; both
  // sides must agree on whose key goes first.
  for (std::size_t i = 0; i < 32; ++i) {
    input[i] = session_id[i];
    input[32 + i] = own_public_key[i];
    input[64 + i] = peer_public_key[i];
    input[96 + i] = sas_key[i];
  }
  tavrin::Secret32 h = hkdf_sha256(secret, input.span(), ascii(kTranscriptInfo));
  Bytes32 out;
  for (std::size_t i = 0; i < 32; ++i) out[i] = h[i];
  return out;
}

bool constant_time_eq(Span32 a, Span32 b) {
  volatile std::uint8_t diff = 0;
  // A differing bit stays set in diff through the later rounds, and volatile keeps the compiler
  // from cutting the loop short.
  for (std::size_t i = 0; i < 32; ++i) diff = diff | static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

std::string percent_encode_relay(std::string_view relay) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(relay.size() * 3);
  for (char ch : relay) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string pairing_qr_uri(const PairingQr& qr) {
  // Reserved in full, so that growing leaves no copy of the secret in freed memory.
  std::size_t size = 12 + 64 + 8 + 64 + 4;
  // Seven bytes for "&relay=", and three per relay byte as the worst case. Text added to the link
  // below must be counted here too.
  for (const auto& relay : qr.relays) size += 7 + 3 * relay.size();
  std::string out;
  out.reserve(size);
  out += "nostrpair://";
  out += tavrin::encoding::hex_encode(qr.session_pubkey);
  out += "?secret=";
  out += tavrin::encoding::hex_encode_secret(qr.secret.span()).view();
  for (const auto& relay : qr.relays) {
    out += "&relay=";
    out += percent_encode_relay(relay);
  }
  out += "&v=1";
  return out;
}

}  // namespace kavel::pairing
