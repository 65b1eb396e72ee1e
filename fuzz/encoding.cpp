// fuzz-deps: tavrin_encoding
// The text encodings. The first byte picks what the rest is:
//   0  a text for the readers: hex, base64, bech32, npub, nsec. What a reader accepts is written
//      back by its writer as the same text (lower-cased where the reader ignores case), which
//      makes each accepted form canonical; the checking, secret and fixed-size variants agree
//      with the plain reader.
//   1  bytes for the lossy UTF-8 decoders: two split points, then the bytes. The output is valid
//      UTF-8, equals the input when that was valid, equals a plain reading of the WHATWG
//      decoder, and the stream decoder gives the same text whether it gets the bytes whole, in
//      three pieces or one byte at a time.
//   2  bytes for the writers: every writer's text reads back as the same bytes (a human-readable
//      part for bech32 is taken from the first bytes).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding/base64.hpp"
#include "base/encoding/bech32.hpp"
#include "base/encoding/hex.hpp"
#include "base/encoding/utf8.hpp"

namespace {

namespace enc = tavrin::encoding;

// Prints the failed check and the input, then aborts, which is how the fuzzer learns of a failure.
// The input is shown as hex because it may hold any bytes, and detail is printed with its length
// because a view need not end in NUL.
[[noreturn]] void fault(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput (hex): %s\ndetail: %.*s\n", what, enc::hex_encode(input).c_str(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The span points into s and copies nothing, so the text must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// substr cuts the count to what is there, so a text shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// --- 0: readers ---------------------------------------------------------------------------------

void check_hex(std::string_view text) {
  auto bytes = enc::hex_decode(text);
  auto checked = enc::hex_check(text);
  auto secret = enc::hex_decode_secret(text);
  if (bytes.ok() != checked.ok() || bytes.ok() != secret.ok()) fault("hex: the readers disagree", text, "");
  // One byte more than the text can decode to: 6 digits give 3 bytes and a buffer of 4. The first
  // call gets just the exact part, and the spare byte makes the wrong size for the last check.
  std::vector<std::uint8_t> fixed(text.size() / 2 + 1);
  auto into = enc::hex_decode_into(text, std::span(fixed).first(text.size() / 2));
  if (into.ok() != bytes.ok()) fault("hex: hex_decode_into disagrees", text, "");
  if (!bytes) {
    // All four readers must name the same failure, not merely fail together.
    if (bytes.error() != checked.error() || bytes.error() != secret.error() || bytes.error() != into.error())
      fault("hex: the readers give different failures", text, bytes.error());
    if (bytes.error() != "Odd number of digits" && !starts_with(bytes.error(), "Invalid character "))
      fault("hex: unexpected failure text", text, bytes.error());
    return;
  }
  // Hex digits are accepted in either case but written in lower case, so the text is lowered
  // before comparing.
  if (enc::hex_encode(*bytes) != lower(text)) fault("hex: the bytes write back as another text", text, "");
  // The second comparison gives no end for fixed, because its spare byte is not part of the
  // result.
  if (!std::equal(bytes->begin(), bytes->end(), secret->span().begin(), secret->span().end()) ||
      !std::equal(bytes->begin(), bytes->end(), fixed.begin()))
    fault("hex: the readers give different bytes", text, "");
  // The text is known to be good at this point, so only the buffer's extra byte can be the reason
  // to refuse.
  if (enc::hex_decode_into(text, fixed).ok()) fault("hex: a buffer of the wrong size was filled", text, "");
}

void check_base64(std::string_view text) {
  auto bytes = enc::base64_decode(text);
  auto secret = enc::base64_decode_secret(text);
  if (bytes.ok() != secret.ok()) fault("base64: the readers disagree", text, "");
  if (!bytes) {
    if (bytes.error() != secret.error()) fault("base64: the readers give different failures", text, bytes.error());
    const std::string& e = bytes.error();
    if (!starts_with(e, "invalid length ") && !starts_with(e, "invalid character ") &&
        !starts_with(e, "invalid padding at offset ") && !starts_with(e, "non-canonical trailing bits at offset "))
      fault("base64: unexpected failure text", text, e);
    return;
  }
  // Compared without lowering, since case carries value in base64. Equality also means that no
  // second spelling of the same bytes, for example with other trailing bits, was accepted.
  if (enc::base64_encode(*bytes) != text) fault("base64: an accepted text is not the canonical one", text, "");
  if (enc::base64_decoded_size(text) != bytes->size()) fault("base64: base64_decoded_size is wrong", text, "");
  if (!std::equal(bytes->begin(), bytes->end(), secret->span().begin(), secret->span().end()))
    fault("base64: the readers give different bytes", text, "");
}

void check_bech32(std::string_view text) {
  // 90 is the usual bech32 limit, and the text's own length is a limit that cannot be exceeded. A
  // text of 120 characters must fail the first round and is judged on its content in the second.
  for (std::size_t max : {std::size_t{90}, text.size()}) {
    auto d = enc::bech32_decode(text, max);
    if (!d) {
      if (!starts_with(d.error(), "invalid bech32: ")) fault("bech32: unexpected failure text", text, d.error());
      continue;
    }
    if (text.size() > max) fault("bech32: a text over the length limit was accepted", text, "");
    // Bech32 may be written all in upper case, while the writer gives lower case.
    if (enc::bech32_encode(d->hrp, d->data) != lower(text))
      fault("bech32: the data write back as another text", text, d->hrp);
  }
  // Most texts are no key at all, so a failed decode is fine here; only its message is checked
  // below.
  auto npub = enc::npub_decode(text);
  if (npub && enc::npub_encode(*npub) != lower(text)) fault("npub: the key writes back as another text", text, "");
  auto nsec = enc::nsec_decode(text);
  if (nsec && enc::nsec_encode(nsec->span()).view() != lower(text))
    fault("nsec: the key writes back as another text", text, "");
  // A reader that succeeded contributes a null pointer, which the loop skips.
  for (const auto* e : {npub ? nullptr : &npub.error(), nsec ? nullptr : &nsec.error()}) {
    if (e && !starts_with(*e, "invalid bech32: ") && !starts_with(*e, "expected prefix `") &&
        !starts_with(*e, "expected 32 bytes, got "))
      fault("npub/nsec: unexpected failure text", text, *e);
  }
}

// --- 1: lossy UTF-8 -----------------------------------------------------------------------------

// An independent, byte-by-byte reading of the WHATWG UTF-8 decoder.
std::string whatwg_decode(std::string_view in) {
  static constexpr std::string_view kFffd = "\xEF\xBF\xBD";
  std::string out;
  std::uint32_t cp = 0;
  int needed = 0, seen = 0;
  // The range allowed for the next continuation byte. Some lead bytes narrow it for the byte right
  // after them, and it must be widened again afterwards.
  unsigned lo = 0x80, hi = 0xBF;
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (needed == 0) {
      ++i;
      if (b <= 0x7F) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // After E0 a lower byte would be an overlong form of something below U+0800; after ED a
        // higher one would give a surrogate, U+D800 to U+DFFF.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        needed = 2;
        cp = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        // The same idea for four bytes: F0 must not encode below U+10000, nor F4 above U+10FFFF.
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
        needed = 3;
        cp = b & 0x7;
      } else {
        out += kFffd;
      }
      continue;
    }
    // The index is not advanced, so the byte that broke the sequence is read again as a possible
    // start: E2 41 gives U+FFFD and then "A". All state is reset first, or the old bounds would
    // apply to the next sequence.
    if (b < lo || b > hi) {
      cp = 0;
      needed = seen = 0;
      lo = 0x80;
      hi = 0xBF;
      out += kFffd;
      continue;  // the byte is read again
    }
    ++i;
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro sign.
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      // One-byte characters were written directly above, so the shortest form needed here has two
      // bytes. The final byte is the same for all lengths and is added after the branches.
      if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      }
      out += static_cast<char>(0x80 | (cp & 0x3F));
      cp = 0;
      needed = seen = 0;
    }
  }
  // An unfinished sequence at the end gives one U+FFFD, however many of its bytes were seen.
  if (needed != 0) out += kFffd;
  return out;
}

// The decoder's output is valid by construction, so it can equal the input only if that was valid.
// A genuine U+FFFD in the input is copied and still counts as valid.
bool valid_utf8(std::string_view s) {
  const std::string again = whatwg_decode(s);
  return again == s;
}

void check_utf8(std::string_view rest) {
  // Without two bytes for the split points there is nothing to test.
  if (rest.size() < 2) return;
  const std::string_view bytes = rest.substr(2);
  // Taking the remainder by size + 1 allows a split at the very end, and so empty pieces, and
  // avoids dividing by zero when no bytes follow.
  std::size_t a = static_cast<unsigned char>(rest[0]) % (bytes.size() + 1);
  // The factor 17 stretches one byte to as much as 4335, so this split can fall beyond offset 255
  // in long inputs.
  std::size_t b = static_cast<unsigned char>(rest[1]) * 17 % (bytes.size() + 1);
  // The pieces below use b - a, which would wrap around if a were the larger.
  if (a > b) std::swap(a, b);

  const std::string whole = enc::utf8_decode_lossy(bytes);
  const std::string expected = whatwg_decode(bytes);
  if (whole != expected) fault("utf8_decode_lossy differs from the WHATWG decoder", bytes, enc::hex_encode(whole));
  if (!valid_utf8(whole)) fault("utf8_decode_lossy gave invalid UTF-8", bytes, enc::hex_encode(whole));
  if (valid_utf8(bytes) && whole != bytes) fault("utf8_decode_lossy changed valid UTF-8", bytes, "");

  // Feeds the pieces to a fresh decoder. Each part has to be valid UTF-8 by itself, so a sequence
  // cut by a split must be held back, and that is at most 3 bytes, one short of the longest
  // sequence.
  auto stream = [&](std::initializer_list<std::string_view> pieces) {
    enc::Utf8StreamDecoder d;
    std::string out;
    for (std::string_view p : pieces) {
      const std::string part = d.decode(p);
      if (!valid_utf8(part)) fault("a stream piece gave invalid UTF-8", bytes, enc::hex_encode(part));
      if (d.pending() > 3) fault("the stream decoder holds back more than 3 bytes", bytes, "");
      out += part;
    }
    // finish has to be called, or a sequence cut off at the end would be missing from the output.
    out += d.finish();
    if (d.pending() != 0) fault("the stream decoder holds bytes after finish", bytes, "");
    return out;
  };
  if (stream({bytes}) != whole) fault("the stream decoder on the whole input differs", bytes, "");
  const std::string split = stream({bytes.substr(0, a), bytes.substr(a, b - a), bytes.substr(b)});
  if (split != whole)
    fault("the stream decoder on three pieces differs", bytes,
          "split at " + std::to_string(a) + " and " + std::to_string(b) + ": " + enc::hex_encode(split));

  // The hardest split: every multi-byte sequence crosses a call boundary at each of its bytes.
  enc::Utf8StreamDecoder d;
  std::string one_by_one;
  for (char c : bytes) one_by_one += d.decode(std::string_view(&c, 1));
  one_by_one += d.finish();
  if (one_by_one != whole) fault("the stream decoder fed byte by byte differs", bytes, enc::hex_encode(one_by_one));
}

// --- 2: writers ---------------------------------------------------------------------------------

void check_writers(std::string_view bytes) {
  const auto span = bytes_of(bytes);
  auto hex = enc::hex_decode(enc::hex_encode(span));
  if (!hex || !std::equal(hex->begin(), hex->end(), span.begin(), span.end()))
    fault("hex: written bytes do not read back", bytes, "");
  // The text is copied in the same statement because the view ends with the temporary it points
  // into.
  const std::string hs(enc::hex_encode_secret(span).view());
  if (hs != enc::hex_encode(span)) fault("hex: hex_encode_secret differs", bytes, "");

  const std::string b64 = enc::base64_encode(span);
  auto back = enc::base64_decode(b64);
  if (!back) fault("base64: written bytes do not read back", bytes, b64 + " " + back.error());
  if (!std::equal(back->begin(), back->end(), span.begin(), span.end()))
    fault("base64: written bytes read back as others", bytes, b64);
  // One call passes a span and the other a string view; both must write the same text.
  if (b64 != enc::base64_encode(bytes)) fault("base64: the two writers differ", bytes, b64);

  // A human-readable part of 1 to 8 printable lower-case characters taken from the first bytes.
  if (bytes.empty()) return;
  // The first byte sets the length: 10 gives 1 + 10 % 8 = 3 characters. The input must hold that
  // many more bytes, and what follows them is the payload.
  const std::size_t hrp_len = 1 + static_cast<unsigned char>(bytes[0]) % 8;
  if (bytes.size() < 1 + hrp_len) return;
  std::string hrp;
  for (char c : bytes.substr(1, hrp_len)) {
    // Maps any byte to the characters 33 to 126. Upper case is lowered so that the part read back
    // can equal the one written: 32 gives 65, "A", and then "a".
    char h = static_cast<char>(33 + static_cast<unsigned char>(c) % 94);
    if (h >= 'A' && h <= 'Z') h = static_cast<char>(h - 'A' + 'a');
    hrp += h;
  }
  const auto payload = span.subspan(1 + hrp_len);
  const std::string b32 = enc::bech32_encode(hrp, payload);
  // The limit is the text's own length, because a long payload makes it exceed the usual 90
  // characters.
  auto d = enc::bech32_decode(b32, b32.size());
  if (!d) fault("bech32: written data do not read back", bytes, b32 + " " + d.error());
  if (d->hrp != hrp || d->data != std::vector<std::uint8_t>(payload.begin(), payload.end()))
    fault("bech32: written data read back as others", bytes, b32);
  // The first 32 payload bytes serve as a key, and only the round trip of those bytes is checked.
  if (payload.size() >= 32) {
    const auto key = payload.first<32>();
    auto pub = enc::npub_decode(enc::npub_encode(key));
    if (!pub || !std::equal(pub->begin(), pub->end(), key.begin())) fault("npub: a key does not read back", bytes, "");
    auto sec = enc::nsec_decode(enc::nsec_encode(key).view());
    if (!sec || !std::equal(sec->span().begin(), sec->span().end(), key.begin()))
      fault("nsec: a key does not read back", bytes, "");
  }
}

}  // namespace

// The entry point that libFuzzer calls for each input. An empty input has no selecting byte and is
// left at once. The remainder by 3 makes each first byte pick one group, so 7 selects the UTF-8
// checks. Failures end in fault, so a normal return means that the checks held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      check_hex(rest);
      check_base64(rest);
      check_bech32(rest);
      break;
    case 1:
      check_utf8(rest);
      break;
    default:
      check_writers(rest);
      break;
  }
  return 0;
}
