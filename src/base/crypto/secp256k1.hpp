#pragma once
// secp256k1 keys, BIP-340 Schnorr signatures and x-only ECDH (libsecp256k1).
//
// One context serves the whole process: created on first use, randomised with 32 bytes from the
// operating system, and only read afterwards, so every function here may be called from any
// thread.
//
// Keys: secret keys are 32-byte big-endian scalars k with 1 <= k < n; public keys are BIP-340
// x-only keys (the 32-byte x coordinate, the point with even y meant).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/common/result.hpp"
#include "base/crypto/primitives.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::crypto {

using Signature64 = std::array<std::uint8_t, 64>;
using SecretKeySpan = std::span<const std::uint8_t, 32>;
using PublicKeySpan = std::span<const std::uint8_t, 32>;

// 1 <= k < n.
bool is_valid_secret_key(SecretKeySpan secret_key);
// The bytes are the x coordinate of a point on the curve.
bool is_valid_public_key(PublicKeySpan public_key);
// The x-only public key of a secret key; "crypto error" when the secret is not valid.
Result<Bytes32> public_key_from_secret(SecretKeySpan secret_key);

// A BIP-340 key pair: the secret (wiped when the pair is destroyed) and its x-only public key.
class KeyPair {
 public:
  // "crypto error" when the secret is not valid.
  static Result<KeyPair> from_secret(SecretKeySpan secret_key);
  // A new secret from the operating system's random source; a drawn value that is not a valid
  // secret is not retried ("crypto error"), a failing random source gives its own error.
  static Result<KeyPair> generate();

  KeyPair(const KeyPair& o);
  KeyPair& operator=(const KeyPair& o);
  KeyPair(KeyPair&& o) noexcept;
  KeyPair& operator=(KeyPair&& o) noexcept;
  ~KeyPair();

  const Secret32& secret_key() const { return secret_; }
  const Bytes32& public_key() const { return public_; }
  std::string public_key_hex() const;

  // The library's opaque key pair (96 bytes, holds the secret).
  const void* native() const { return native_.data(); }

 private:
  KeyPair() = default;
  Secret32 secret_;
  Bytes32 public_{};
  SecretArray<96> native_;
};

// BIP-340 signature of a 32-byte message. The auxiliary random data defaults to 32 zero bytes, so
// the signature is deterministic. The signature is verified before it is returned; any failure
// gives "signature error".
Result<Signature64> schnorr_sign(const KeyPair& key_pair, std::span<const std::uint8_t, 32> message,
                                 std::optional<std::span<const std::uint8_t, 32>> aux_rand = std::nullopt);

// BIP-340 verification (messages of any length); false for a public key that is not on the curve.
bool schnorr_verify(PublicKeySpan public_key, ByteSpan message, std::span<const std::uint8_t, 64> signature);

// ECDH with the peer's x-only key (taken with even y): the raw 32-byte x coordinate of
// secret_key * P, not hashed. Errors: "invalid secret key", "invalid public key".
Result<Secret32> ecdh_x_only(SecretKeySpan secret_key, PublicKeySpan public_key);

}  // namespace tavrin::crypto
