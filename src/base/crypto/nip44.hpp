#pragma once
// NIP-44 version 2: encrypted payloads between two secp256k1 keys.
//
// Error texts (each names the problem and is shown behind the caller's own context):
//   encrypt: "invalid plaintext length: {}" (1 to 65535 bytes are allowed)
//   decrypt: "invalid payload length: {}" (132 to 87472 characters), "unknown encryption version"
//            (a payload starting with '#'), "invalid base64: {}", "invalid data length: {}",
//            "unknown encryption version {}", "invalid MAC", "invalid padding"
//   keys:    "invalid secret key", "invalid public key"
//   text:    "invalid UTF-8 in plaintext"
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "base/crypto/primitives.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::crypto::nip44 {

inline constexpr std::size_t kMinPlaintextLength = 1;
inline constexpr std::size_t kMaxPlaintextLength = 65535;
inline constexpr std::size_t kMinPayloadLength = 132;    // characters of base64
inline constexpr std::size_t kMaxPayloadLength = 87472;
inline constexpr std::uint8_t kVersion = 2;

using ConversationKey = Secret32;
using KeySpan = std::span<const std::uint8_t, 32>;

// HKDF-extract(salt "nip44-v2", ECDH x coordinate); the same for both directions.
Result<ConversationKey> conversation_key(KeySpan secret_key, KeySpan public_key);

struct MessageKeys {
  SecretArray<32> chacha_key;
  SecretArray<12> chacha_nonce;
  SecretArray<32> hmac_key;
};
MessageKeys message_keys(KeySpan conversation_key, std::span<const std::uint8_t, 32> nonce);

// The padded length (without the 2-byte length prefix) of a plaintext of unpadded_len >= 1 bytes;
// lengths up to 32 give 32.
std::size_t calc_padded_len(std::size_t unpadded_len);

// Encrypts plaintext (1 to 65535 bytes) into a base64 payload. The nonce is drawn from the
// operating system unless given (tests give the published ones).
Result<std::string> encrypt(ByteSpan plaintext, KeySpan conversation_key,
                            std::optional<std::span<const std::uint8_t, 32>> nonce = std::nullopt);
inline Result<std::string> encrypt(std::string_view plaintext, KeySpan conversation_key,
                                   std::optional<std::span<const std::uint8_t, 32>> nonce = std::nullopt) {
  return encrypt(as_bytes(plaintext), conversation_key, nonce);
}

// Checks the payload length, version and MAC (in constant time, before anything is decrypted),
// then decrypts and removes the padding.
Result<SecretBytes> decrypt(std::string_view payload, KeySpan conversation_key);
// The same, and the plaintext must be UTF-8.
Result<SecretString> decrypt_text(std::string_view payload, KeySpan conversation_key);

}  // namespace tavrin::crypto::nip44
