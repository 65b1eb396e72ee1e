#pragma once
// Hashes, MAC, key derivation, stream cipher, comparison and randomness (OpenSSL 3).
//
// Secret outputs (derived keys, decrypted bytes) come in wiping buffers. SHA-256 and HMAC only
// fail when OpenSSL itself cannot work (no memory); that stops the program with a message.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::crypto {

using Bytes32 = std::array<std::uint8_t, 32>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Bytes32 sha256(ByteSpan data);
inline Bytes32 sha256(std::string_view text) { return sha256(as_bytes(text)); }

// HMAC-SHA256 over the concatenation of the parts.
Bytes32 hmac_sha256(ByteSpan key, std::initializer_list<ByteSpan> parts);
inline Bytes32 hmac_sha256(ByteSpan key, ByteSpan data) { return hmac_sha256(key, {data}); }

// HKDF-SHA256 (RFC 5869). An empty salt means a key of no bytes, which HMAC treats like the
// default salt of 32 zero bytes.
Secret32 hkdf_sha256_extract(ByteSpan salt, ByteSpan ikm);
// length 1 to 8160 (255 blocks); otherwise "hkdf: invalid output length {}".
Result<SecretBytes> hkdf_sha256_expand(ByteSpan prk, ByteSpan info, std::size_t length);
Result<SecretBytes> hkdf_sha256(ByteSpan salt, ByteSpan ikm, ByteSpan info, std::size_t length = 32);

// Raw ChaCha20 (RFC 8439 block function) with a 12-byte nonce and the block counter starting at
// 0; encrypting and decrypting are the same operation. out must be as long as in (they may be the
// same buffer).
Status chacha20(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce, ByteSpan in,
                std::span<std::uint8_t> out);

// Compares in time that depends only on the lengths; different lengths are unequal.
bool constant_time_equal(ByteSpan a, ByteSpan b);

// Fills out from the operating system's secure random source ("random generator failed").
Status random_bytes(std::span<std::uint8_t> out);
Result<Secret32> random_secret32();

}  // namespace tavrin::crypto
