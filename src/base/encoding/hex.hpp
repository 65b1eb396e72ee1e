#pragma once
// Hexadecimal text: written in lower case, read in either case.
//
// Reading errors (the identity file shows them to the user after "decode secret: "):
//   "Odd number of digits"                  the text has an odd number of bytes (checked first)
//   "Invalid character {} at position {}"   the first byte that is not a hex digit, shown as a
//                                           quoted character literal (see describe_char) and its
//                                           byte position from 0
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::encoding {

std::string hex_encode(std::span<const std::uint8_t> bytes);
inline std::string hex_encode(std::string_view bytes) {
  return hex_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
// Lower-case hex of a secret, kept in a wiping buffer.
SecretString hex_encode_secret(std::span<const std::uint8_t> bytes);

// Checks the text and returns the error text for it, if any (no decoding).
Status hex_check(std::string_view text);

Result<std::vector<std::uint8_t>> hex_decode(std::string_view text);
Result<SecretBytes> hex_decode_secret(std::string_view text);

// Decodes into a buffer of fixed size. After the checks above, a text that does not give exactly
// out.size() bytes fails with "expected {} hex digits, got {}".
Status hex_decode_into(std::string_view text, std::span<std::uint8_t> out);

// A byte shown as a quoted character literal: 'z', '\n', '\'', '\\', '\0', '\u{7f}', 'é' (the
// byte 0xE9 read as the code point U+00E9). Control and other invisible code points use the
// '\u{..}' form with lower-case hex digits and no leading zeros.
std::string describe_char(std::uint8_t byte);

}  // namespace tavrin::encoding
