#pragma once
// Bech32 (BIP-173; not bech32m) and the NIP-19 key forms "npub1..." and "nsec1...".
//
// Reading errors: "invalid bech32: {}" with one of
//   "length {} out of range"   "mixed case"   "no separator"   "empty human-readable part"
//   "invalid character {} at position {}"   "invalid checksum"   "invalid padding"
// and for the key forms "expected prefix `{}`, got `{}`" and "expected 32 bytes, got {}".
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::encoding {

struct Bech32Data {
  std::string hrp;                // lower case
  std::vector<std::uint8_t> data;  // the 8-bit bytes carried
};

// Encodes 8-bit data under a human-readable part (given in lower case).
std::string bech32_encode(std::string_view hrp, std::span<const std::uint8_t> data);
// Decodes a text of at most max_length characters (90 in BIP-173).
Result<Bech32Data> bech32_decode(std::string_view text, std::size_t max_length = 90);

std::string npub_encode(std::span<const std::uint8_t, 32> public_key);
Result<std::array<std::uint8_t, 32>> npub_decode(std::string_view text);

SecretString nsec_encode(std::span<const std::uint8_t, 32> secret_key);
Result<Secret32> nsec_decode(std::string_view text);

}  // namespace tavrin::encoding
