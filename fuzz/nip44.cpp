// fuzz-deps: tavrin_crypto
// NIP-44 v2 decryption under a fixed conversation key. The first byte picks what the rest is:
//   0  a payload as received. Decryption never crashes, refuses with one of its texts, and
//      whatever it accepts encrypts again under the payload's own nonce into a payload of the
//      same length that decrypts to the same plaintext.
//   1  a 32-byte nonce and a padded body (a flag byte may stretch the body with zeros to a
//      given length), sealed here with the correct MAC. Decryption accepts it exactly when the
//      body is well padded (an independent check), gives the plaintext the body holds, and when
//      the padding bytes are zero, encrypting that plaintext again gives the payload itself.
//   2  a 32-byte nonce and a plaintext: it encrypts, decrypts back, and every payload changed in
//      one character (a fuzzer-chosen place and replacement) or cut short is refused.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto/nip44.hpp"
#include "base/crypto/primitives.hpp"
#include "base/encoding/base64.hpp"
#include "base/encoding/hex.hpp"

namespace {

namespace crypto = tavrin::crypto;
namespace nip44 = tavrin::crypto::nip44;
namespace enc = tavrin::encoding;

[[noreturn]] void fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s\ndetail: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The conversation key of the first published test vectors, so that their payloads are seeds
// that decrypt.
const std::array<std::uint8_t, 32>& key() {
  static const std::array<std::uint8_t, 32> k = [] {
    std::array<std::uint8_t, 32> a{};
    if (!enc::hex_decode_into("c41c775356fd92eadc63ff5a0dc1da211b268cbea22316767095b2871ea1412d", a))
      fault("bad key", "");
    return a;
  }();
  return k;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

// The padded length by the published rule, written independently of the library's loop.
std::size_t padded_len(std::size_t len) {
  if (len <= 32) return 32;
  const std::size_t next_power = std::size_t{1} << std::bit_width(len - 1);
  const std::size_t chunk = next_power <= 256 ? 32 : next_power / 8;
  return chunk * ((len - 1) / chunk + 1);
}

bool known_failure(const std::string& e) {
  static constexpr std::string_view kPrefixes[] = {
      "invalid payload length: ", "unknown encryption version", "invalid base64: ", "invalid data length: ",
      "invalid MAC", "invalid padding", "invalid UTF-8 in plaintext"};
  for (std::string_view p : kPrefixes) {
    if (e.compare(0, p.size(), p) == 0) return true;
  }
  return false;
}

// Decrypts with both entry points; checks that they agree. Returns the plaintext when accepted.
std::optional<std::string> decrypt_both(std::string_view payload) {
  auto plain = nip44::decrypt(payload, key());
  auto text = nip44::decrypt_text(payload, key());
  if (!plain) {
    if (!known_failure(plain.error())) fault("unexpected failure text", plain.error());
    if (text || text.error() != plain.error()) fault("decrypt_text disagrees with decrypt", plain.error());
    return std::nullopt;
  }
  const std::string p(plain->view());
  if (p.empty() || p.size() > nip44::kMaxPlaintextLength) fault("accepted a plaintext of a wrong length", payload);
  if (valid_utf8(p) != text.ok()) fault("decrypt_text judges UTF-8 wrongly", enc::hex_encode(p));
  if (text && text->view() != p) fault("decrypt_text gives other text", payload);
  if (!text && text.error() != "invalid UTF-8 in plaintext") fault("decrypt_text fails oddly", text.error());
  return p;
}

void check_payload(std::string_view payload) {
  auto plain = decrypt_both(payload);
  if (!plain) return;
  auto data = enc::base64_decode(payload);
  if (!data || data->size() < 33) fault("accepted a payload that is not base64", payload);
  const std::span<const std::uint8_t, 32> nonce(data->data() + 1, 32);
  auto again = nip44::encrypt(*plain, key(), nonce);
  if (!again) fault("an accepted plaintext does not encrypt", again.error());
  if (again->size() != payload.size()) fault("encrypting again gives another length", payload);
  auto back = decrypt_both(*again);
  if (!back || *back != *plain) fault("encrypting again does not decrypt to the same plaintext", payload);
}

std::array<std::uint8_t, 32> take_nonce(std::string_view& rest) {
  std::array<std::uint8_t, 32> n{};
  const std::size_t k = std::min<std::size_t>(32, rest.size());
  std::copy_n(reinterpret_cast<const std::uint8_t*>(rest.data()), k, n.begin());
  rest.remove_prefix(k);
  return n;
}

void check_sealed(std::string_view rest) {
  const auto nonce = take_nonce(rest);
  std::vector<std::uint8_t> body(rest.begin(), rest.end());
  if (!body.empty() && (body[0] & 0x80) && body.size() >= 3) {
    // Flag byte, then a big-endian length (up to 65535 + 7) for the body that follows.
    const std::size_t len = ((std::size_t{body[1]} << 8) | body[2]) + (body[0] & 0x07);
    body.erase(body.begin(), body.begin() + 3);
    body.resize(len, 0);
  }
  const nip44::MessageKeys keys = nip44::message_keys(key(), nonce);
  std::vector<std::uint8_t> data(1 + 32 + body.size() + 32);
  data[0] = nip44::kVersion;
  std::copy(nonce.begin(), nonce.end(), data.begin() + 1);
  std::span<std::uint8_t> ct(data.data() + 33, body.size());
  if (!crypto::chacha20(keys.chacha_key, keys.chacha_nonce, body, ct)) fault("chacha20 failed", "");
  const auto mac = crypto::hmac_sha256(keys.hmac_key, {crypto::ByteSpan(nonce), crypto::ByteSpan(ct)});
  std::copy(mac.begin(), mac.end(), data.end() - 32);
  const std::string payload = enc::base64_encode(data);

  // The expected outcome, from the body itself.
  const bool length_ok = payload.size() >= nip44::kMinPayloadLength && payload.size() <= nip44::kMaxPayloadLength;
  std::size_t len = body.size() >= 2 ? (std::size_t{body[0]} << 8 | body[1]) : 0;
  const bool padding_ok = body.size() >= 2 && len >= 1 && body.size() == 2 + padded_len(len);

  auto plain = decrypt_both(payload);
  if (!length_ok) {
    if (plain) fault("accepted a payload of a wrong length", payload);
    return;
  }
  if (plain.has_value() != padding_ok)
    fault(padding_ok ? "refused a well padded body" : "accepted a badly padded body", enc::hex_encode(body));
  if (!plain) {
    auto e = nip44::decrypt(payload, key());
    if (e.error() != "invalid padding" && !(body.size() < 34 && e.error().starts_with("invalid data length")) &&
        !(body.size() > 65538 && e.error().starts_with("invalid data length")))
      fault("a correctly sealed body fails with an unexpected text", e.error());
    return;
  }
  if (*plain != std::string_view(reinterpret_cast<const char*>(body.data()) + 2, len))
    fault("decryption gives other bytes than the body holds", enc::hex_encode(body));
  if (std::all_of(body.begin() + 2 + static_cast<std::ptrdiff_t>(len), body.end(), [](std::uint8_t b) { return b == 0; })) {
    auto again = nip44::encrypt(*plain, key(), nonce);
    if (!again || *again != payload) fault("encrypting again does not give the same payload", payload);
  }
}

void check_tamper(std::string_view rest) {
  const auto nonce = take_nonce(rest);
  if (rest.size() < 2) return;
  const std::size_t where = static_cast<unsigned char>(rest[0]) | (static_cast<unsigned char>(rest[1]) << 8);
  const std::string_view plaintext = rest.substr(2);
  auto payload = nip44::encrypt(plaintext, key(), nonce);
  if (plaintext.empty() || plaintext.size() > nip44::kMaxPlaintextLength) {
    if (payload) fault("encrypted a plaintext of a wrong length", "");
    return;
  }
  if (!payload) fault("encryption failed", payload.error());
  if (payload->size() != (1 + 32 + 2 + padded_len(plaintext.size()) + 32 + 2) / 3 * 4)
    fault("payload of an unexpected length", *payload);
  auto back = decrypt_both(*payload);
  if (!back || *back != plaintext) fault("a payload does not decrypt to its plaintext", *payload);

  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  std::string changed = *payload;
  const std::size_t at = where % changed.size();
  const std::size_t pos = kAlphabet.find(changed[at]);
  changed[at] = kAlphabet[(pos + 1 + (where >> 12) % (kAlphabet.size() - 1)) % kAlphabet.size()];
  if (changed == *payload) fault("the change left the payload as it was", "");
  if (decrypt_both(changed)) fault("a changed payload was accepted", changed);
  const std::string cut = payload->substr(0, payload->size() - 4);
  if (decrypt_both(cut)) fault("a payload cut short was accepted", cut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: check_payload(rest); break;
    case 1: check_sealed(rest); break;
    default: check_tamper(rest); break;
  }
  return 0;
}
