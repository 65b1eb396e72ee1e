#pragma once
// ChaCha20-Poly1305 (RFC 8439) for sealing the identity secret at rest.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::identity::aead {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

using Key = std::span<const std::uint8_t, kKeySize>;
using Nonce = std::span<const std::uint8_t, kNonceSize>;
using Bytes = std::span<const std::uint8_t>;

// The ciphertext followed by the 16-byte tag.
Result<std::vector<std::uint8_t>> seal(Key key, Nonce nonce, Bytes aad, Bytes plaintext);
// The plaintext, or "authentication failed" when the box, nonce, associated data or key differ.
Result<SecretBytes> open(Key key, Nonce nonce, Bytes aad, Bytes box);

}  // namespace tavrin::identity::aead
