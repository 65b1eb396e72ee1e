#pragma once
// minisign public keys and signatures, verified with OpenSSL 3 (Ed25519, BLAKE2b-512).
//
// A public-key file is an "untrusted comment: " line and the base64 of "Ed", an 8-byte key id and
// the 32-byte Ed25519 key. A signature file is an "untrusted comment: " line, the base64 of the
// algorithm ("Ed": the signature covers the data; "ED": it covers the data's BLAKE2b-512), the
// signer's key id and the 64-byte signature, then a "trusted comment: " line and the base64 of the
// global signature, which covers the signature bytes followed by the trusted comment.
//
// Error texts are causes; callers put their own prefix in front.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/common/result.hpp"

namespace tavrin::fw::updater {

using ByteSpan = std::span<const std::uint8_t>;
using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as the application record holds it: the base64 of a whole public-key file. The file's
// own text and its bare key line are accepted as well.
Result<PublicKey> parse_public_key(std::string_view text);

// The text of a signature file, or its base64 (the form update feeds carry).
Result<Signature> parse_signature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string key_id_text(const KeyId& id);

// BLAKE2b-512 over data given in chunks.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;
  void update(ByteSpan chunk);
  std::array<std::uint8_t, 64> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Checks the key id, the signature over `signed_bytes` (the data itself for "Ed", its
// BLAKE2b-512 for "ED") and the global signature over signature and trusted comment.
Status verify(const PublicKey& key, const Signature& sig, ByteSpan signed_bytes);

}  // namespace tavrin::fw::updater
