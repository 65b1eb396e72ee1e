#pragma once
// Standard base64 (RFC 4648 section 4, alphabet A-Z a-z 0-9 + /) with "=" padding.
//
// The reader is strict: the length must be a multiple of four, padding is required and only at
// the end, the unused bits of the last group must be zero (one canonical text per byte string),
// and no white space or line break is accepted. Its error texts:
//   "invalid length {}: not a multiple of 4"
//   "invalid character {} at offset {}"       (the byte shown as a quoted character literal)
//   "invalid padding at offset {}"
//   "non-canonical trailing bits at offset {}"
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::encoding {

std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);
Result<SecretBytes> base64_decode_secret(std::string_view text);

// The number of bytes a valid text decodes to (text.size() must be a multiple of 4).
std::size_t base64_decoded_size(std::string_view text);

}  // namespace tavrin::encoding
