/*
 * Converts between bytes and strict, padded base64. Both decoders run decode_to twice: first
 * without an output buffer, only to validate, then into a buffer sized by base64_decoded_size.
 * Because the second pass sees the same text, its result can be ignored, and nothing is allocated
 * for the output of a text that is refused. The plain and the secret decoder differ only in the
 * buffer they return.
 */
#include "base/encoding/base64.hpp"

#include <array>

#include "base/common/text.hpp"
#include "base/encoding/hex.hpp"

namespace tavrin::encoding {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte value to its 6-bit value, or to -1 when it is not in the alphabet. The '=' sign
// is also -1; decode_to handles it before the lookup.
constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

Status bad_char(std::string_view text, std::size_t i) {
  return err(text::format("invalid character {} at offset {}",
                          {describe_char(static_cast<std::uint8_t>(text[i])), std::to_string(i)}));
}

// Validates the text and writes the bytes to out (which has base64_decoded_size bytes).
Status decode_to(std::string_view text, std::uint8_t* out) {
  const std::size_t n = text.size();
  if (n % 4 != 0) return err(text::format("invalid length {}: not a multiple of 4", {std::to_string(n)}));
  std::size_t o = 0;
  for (std::size_t g = 0; g < n; g += 4) {
    const bool last = g + 4 == n;
    std::uint32_t acc = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t i = g + k;
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '=') {
        // Padding only in the last group, in its last one or two places, and nothing after it.
        if (!last || k < 2) return err(text::format("invalid padding at offset {}", {std::to_string(i)}));
        ++pad;
        // Padding counts as six zero bits, so the characters before it keep their places in the
        // 24-bit group.
        acc <<= 6;
        continue;
      }
      // A character after '=' makes that '=' the mistake, hence i - 1: "TQ=A" reports offset 2.
      if (pad > 0) return err(text::format("invalid padding at offset {}", {std::to_string(i - 1)}));
      const std::int8_t v = kTable[c];
      if (v < 0) return bad_char(text, i);
      acc = (acc << 6) | static_cast<std::uint32_t>(v);
    }
    // With two '=' only the top 8 of the 24 bits are data. "TQ==" gives 0x4D0000 and passes as the
    // byte 0x4D; "TR==" gives 0x4D1000 and is refused, as it would be a second text for the same
    // byte.
    if (pad == 2 && (acc & 0xFFFF) != 0) {
      return err(text::format("non-canonical trailing bits at offset {}", {std::to_string(g + 1)}));
    }
    // With one '=' the top 16 bits are data, so the low 8 must be zero.
    if (pad == 1 && (acc & 0xFF) != 0) {
      return err(text::format("non-canonical trailing bits at offset {}", {std::to_string(g + 2)}));
    }
    if (out != nullptr) {
      out[o] = static_cast<std::uint8_t>(acc >> 16);
      if (pad < 2) out[o + 1] = static_cast<std::uint8_t>(acc >> 8);
      if (pad < 1) out[o + 2] = static_cast<std::uint8_t>(acc);
    }
    o += 3 - pad;
  }
  return {};
}

}  // namespace

std::size_t base64_decoded_size(std::string_view text) {
  // Three bytes per group, less one for each '=' at the end: "TQ==" gives 3 - 2 = 1.
  std::size_t n = text.size() / 4 * 3;
  if (!text.empty() && text.back() == '=') --n;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --n;
  return n;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte left over fills one character and two bits of the next, and the other four bits
    // stay zero as the decoder demands: 0x4D gives indexes 19 and 16, "TQ==".
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (auto st = decode_to(text, nullptr); !st) return std::move(st).take_error();
  std::vector<std::uint8_t> out(base64_decoded_size(text));
  (void)decode_to(text, out.data());
  return out;
}

Result<SecretBytes> base64_decode_secret(std::string_view text) {
  if (auto st = decode_to(text, nullptr); !st) return std::move(st).take_error();
  SecretBytes out(base64_decoded_size(text));
  (void)decode_to(text, out.data());
  return out;
}

}  // namespace tavrin::encoding
