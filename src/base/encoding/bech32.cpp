/*
 * Encodes and decodes bech32 text, with fixed-prefix forms for 32-byte public ("npub") and secret
 * ("nsec") keys. Encoding regroups the bytes into 5-bit values, computes six checksum values over
 * prefix and data, and maps them to characters; decoding runs the same steps backwards and checks
 * each one. encode_impl and decode_impl do this work for both kinds of key, and the callers choose
 * whether the result ends in a plain or a wiping type. decode_key adds the checks on prefix and
 * length that the key decoders rely on.
 */
#include "base/encoding/bech32.hpp"

#include "base/common/text.hpp"
#include "base/encoding/hex.hpp"

namespace tavrin::encoding {

namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Every intermediate buffer is a wiping one: the same code reads secret keys.
using Buf = secret::WipingByteVector;

// Computes the checksum as a polynomial remainder held in 30 bits. Each round shifts in one 5-bit
// value, and the five bits pushed out at the top select which generators are XORed back in.
std::uint32_t polymod(const Buf& values) {
  static constexpr std::uint32_t kGen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (std::uint8_t v : values) {
    const std::uint32_t top = chk >> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) chk ^= kGen[i];
    }
  }
  return chk;
}

// Spreads the prefix over 5-bit values for the checksum: the high bits of each character, a zero,
// then the low five bits. 'n' (0x6e) contributes 3 and 14.
Buf hrp_expand(std::string_view hrp) {
  Buf out;
  out.reserve(hrp.size() * 2 + 1);
  for (char c : hrp) out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) >> 5));
  out.push_back(0);
  for (char c : hrp) out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) & 31));
  return out;
}

// Regroups bits; returns false when the leftover bits are not valid padding.
template <class Out>
bool convert_bits(std::span<const std::uint8_t> in, int from, int to, bool pad, Out& out) {
  // Old bits may run off the top of acc without harm: fewer than `to` bits are pending before each
  // shift, and the masks cut away the rest.
  std::uint32_t acc = 0;
  int bits = 0;
  const std::uint32_t maxv = (1u << to) - 1;
  for (std::uint8_t v : in) {
    acc = (acc << from) | v;
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & maxv));
    }
  }
  if (pad) {
    // Fills the last group with zero bits. 32 bytes are 256 bits: 51 full groups of five and one
    // bit over, so 52 values.
    if (bits > 0) out.push_back(static_cast<std::uint8_t>((acc << (to - bits)) & maxv));
  } else if (bits >= from || ((acc << (to - bits)) & maxv) != 0) {
    return false;
  }
  return true;
}

Error bad(std::string_view cause) { return err("invalid bech32: " + std::string(cause)); }

// hrp is used as given and must be lower case, because the decoder computes the checksum over the
// lower-case prefix.
template <class Out>
Out encode_impl(std::string_view hrp, std::span<const std::uint8_t> data) {
  Buf values;
  convert_bits(data, 8, 5, true, values);
  Buf chk_input = hrp_expand(hrp);
  chk_input.insert(chk_input.end(), values.begin(), values.end());
  // Six zeros hold the checksum's places while it is computed. The XOR with 1 makes polymod over
  // the finished values come out as 1, which decode_impl tests.
  chk_input.insert(chk_input.end(), 6, 0);
  const std::uint32_t mod = polymod(chk_input) ^ 1;
  Out out;
  out.reserve(hrp.size() + 1 + values.size() + 6);
  out.append(hrp);
  out.push_back('1');
  for (std::uint8_t v : values) out.push_back(kCharset[v]);
  // Takes the 30 bits five at a time from the top, with shifts of 25 down to 0.
  for (int i = 0; i < 6; ++i) out.push_back(kCharset[(mod >> (5 * (5 - i))) & 31]);
  return out;
}

}  // namespace

std::string bech32_encode(std::string_view hrp, std::span<const std::uint8_t> data) {
  return encode_impl<std::string>(hrp, data);
}

namespace {

// Both outputs may already be written when an error comes back, so callers use them only on
// success.
Status decode_impl(std::string_view text, std::size_t max_length, std::string& hrp, Buf& data) {
  // Eight is the shortest possible text: one prefix character, the separator and six checksum
  // characters.
  if (text.size() < 8 || text.size() > max_length) {
    return bad(text::format("length {} out of range", {std::to_string(text.size())}));
  }
  bool lower = false, upper = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 33 || c > 126) {
      return bad(text::format("invalid character {} at position {}", {describe_char(c), std::to_string(i)}));
    }
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  if (lower && upper) return bad("mixed case");
  // The data alphabet has no '1', so the last one is the separator even when the prefix contains
  // others.
  const std::size_t sep = text.rfind('1');
  if (sep == std::string_view::npos) return bad("no separator");
  if (sep == 0) return bad("empty human-readable part");
  if (text.size() - sep - 1 < 6) return bad("invalid checksum");
  hrp = text::ascii_lower(text.substr(0, sep));
  Buf values;
  values.reserve(text.size() - sep - 1);
  for (std::size_t i = sep + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The count of 32 leaves out the terminating null of kCharset.
    const char* p = std::char_traits<char>::find(kCharset, 32, c);
    if (p == nullptr) {
      return bad(text::format("invalid character {} at position {}",
                              {describe_char(static_cast<std::uint8_t>(text[i])), std::to_string(i)}));
    }
    values.push_back(static_cast<std::uint8_t>(p - kCharset));
  }
  Buf chk_input = hrp_expand(hrp);
  chk_input.insert(chk_input.end(), values.begin(), values.end());
  if (polymod(chk_input) != 1) return bad("invalid checksum");
  values.resize(values.size() - 6);
  data.reserve(values.size() * 5 / 8);
  if (!convert_bits(std::span<const std::uint8_t>(values.data(), values.size()), 5, 8, false, data)) {
    return bad("invalid padding");
  }
  return {};
}

Status decode_key(std::string_view text, std::string_view hrp, Buf& data) {
  std::string got;
  if (auto st = decode_impl(text, 90, got, data); !st) return st;
  // Compared only after the checksum has passed, so a mistyped prefix usually shows up as a bad
  // checksum, while a valid key of the other kind is named here.
  if (got != hrp) return err(text::format("expected prefix `{}`, got `{}`", {hrp, got}));
  if (data.size() != 32) return err(text::format("expected 32 bytes, got {}", {std::to_string(data.size())}));
  return {};
}

}  // namespace

Result<Bech32Data> bech32_decode(std::string_view text, std::size_t max_length) {
  Bech32Data result;
  Buf data;
  if (auto st = decode_impl(text, max_length, result.hrp, data); !st) return std::move(st).take_error();
  result.data.assign(data.begin(), data.end());
  return result;
}

std::string npub_encode(std::span<const std::uint8_t, 32> public_key) { return bech32_encode("npub", public_key); }

Result<std::array<std::uint8_t, 32>> npub_decode(std::string_view text) {
  Buf data;
  if (auto st = decode_key(text, "npub", data); !st) return std::move(st).take_error();
  std::array<std::uint8_t, 32> out;
  std::copy(data.begin(), data.end(), out.begin());
  return out;
}

SecretString nsec_encode(std::span<const std::uint8_t, 32> secret_key) {
  return encode_impl<SecretString>("nsec", secret_key);
}

Result<Secret32> nsec_decode(std::string_view text) {
  Buf data;
  if (auto st = decode_key(text, "nsec", data); !st) return std::move(st).take_error();
  // The span has a fixed length of 32, which is valid only because decode_key has checked the
  // size.
  return Secret32(std::span<const std::uint8_t, 32>(data.data(), 32));
}

}  // namespace tavrin::encoding
