/*
 * Turns bytes into lower-case hex text and back, and renders a single byte as a quoted character
 * for error messages. Both encoders share one template loop, so plain and secret text come out the
 * same. Each decoder first runs the text through the check, which words the error, and then hands
 * it to a loop that does no checking of its own.
 */
#include "base/encoding/hex.hpp"

#include "base/common/text.hpp"

namespace tavrin::encoding {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Gives 0 to 15, or -1 for a byte that is not a digit: 'b' is 98 - 97 + 10 = 11.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Out>
void encode_to(std::span<const std::uint8_t> bytes, Out& out) {
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

// The text must have passed hex_check and out must hold text.size() / 2 bytes. A -1 from hex_value
// would be merged into the byte unnoticed. For "7f", hi is 7 and lo is 15, giving 0x7F.
void decode_checked(std::string_view text, std::uint8_t* out) {
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = hex_value(static_cast<unsigned char>(text[i]));
    int lo = hex_value(static_cast<unsigned char>(text[i + 1]));
    out[i / 2] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else {  // only code points below U+0100 reach this
    // 0xE9 becomes 0xC0 | 3 = 0xC3 here, then 0x80 | 0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  encode_to(bytes, out);
  return out;
}

SecretString hex_encode_secret(std::span<const std::uint8_t> bytes) {
  SecretString out;
  encode_to(bytes, out);
  return out;
}

std::string describe_char(std::uint8_t byte) {
  std::string out = "'";
  switch (byte) {
    case 0: out += "\\0"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\'': out += "\\'"; break;
    case '\\': out += "\\\\"; break;
    default: {
      // Invisible code points below U+0100: the C0 and C1 controls, DEL, the no-break space and
      // the soft hyphen.
      bool invisible = byte < 0x20 || (byte >= 0x7F && byte <= 0xA0) || byte == 0xAD;
      if (invisible) {
        out += "\\u{";
        if (byte >= 0x10) out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
        out += "}";
      } else {
        append_utf8(out, byte);
      }
    }
  }
  out += "'";
  return out;
}

Status hex_check(std::string_view text) {
  if (text.size() % 2 != 0) return err("Odd number of digits");
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (hex_value(c) < 0) {
      return err(text::format("Invalid character {} at position {}", {describe_char(c), std::to_string(i)}));
    }
  }
  return {};
}

Result<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  if (auto st = hex_check(text); !st) return std::move(st).take_error();
  std::vector<std::uint8_t> out(text.size() / 2);
  decode_checked(text, out.data());
  return out;
}

Result<SecretBytes> hex_decode_secret(std::string_view text) {
  if (auto st = hex_check(text); !st) return std::move(st).take_error();
  SecretBytes out(text.size() / 2);
  decode_checked(text, out.data());
  return out;
}

Status hex_decode_into(std::string_view text, std::span<std::uint8_t> out) {
  // Both tests come before the first write, so out is unchanged on failure. A 32-byte buffer takes
  // exactly 64 digits.
  if (auto st = hex_check(text); !st) return st;
  if (text.size() != out.size() * 2) {
    return err(text::format("expected {} hex digits, got {}", {std::to_string(out.size() * 2), std::to_string(text.size())}));
  }
  decode_checked(text, out.data());
  return {};
}

}  // namespace tavrin::encoding
