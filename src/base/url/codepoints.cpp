/*
 * Converts between UTF-8 bytes and code points, and percent-encodes and decodes text for the URL
 * code. Encoding asks in_encode_set about the code point and writes it either unchanged or as the
 * escaped bytes append_utf8 gives for it.
 */
#include "base/url/codepoints.hpp"

#include <cstdint>

namespace tavrin::url::detail {

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  char32_t cp = 0;
  int needed = 0;
  int seen = 0;
  // Bounds for the next continuation byte. Some lead bytes narrow them, but only for the second
  // byte of the sequence.
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  size_t i = 0;
  while (i < s.size()) {
    unsigned b = static_cast<unsigned char>(s[i]);
    if (needed == 0) {
      ++i;
      if (b <= 0x7F) {
        out.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // After E0 a byte below A0 would be an overlong form, as would one below 90 after F0.
        // After ED a byte above 9F would make a surrogate, and after F4 one above 8F would pass
        // U+10FFFF.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        out.push_back(0xFFFD);
      }
      continue;
    }
    // The index does not move here, so ED A0 80 gives three U+FFFD: ED ends at A0, then A0 and 80
    // each fail as lead bytes.
    if (b < lower || b > upper) {
      // The sequence ends here; the byte is read again as the start of the next one.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.push_back(0xFFFD);
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++seen;
    ++i;
    if (seen == needed) {
      out.push_back(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  // Input that stops inside a sequence gives a single U+FFFD for the unfinished part.
  if (needed != 0) out.push_back(0xFFFD);
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// "%" is in none of the sets, so escapes already present in the input pass through and are not
// encoded twice.
bool in_encode_set(char32_t c, EncodeSet set) {
  // Controls and everything beyond "~" are in every set. Past this line c is printable ASCII, so
  // the cast to char below loses nothing.
  if (c < 0x20 || c > 0x7E) return true;
  auto any = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return any(" \"<>`");
    case EncodeSet::Query:
      return any(" \"#<>");
    case EncodeSet::SpecialQuery:
      return any(" \"#<>'");
    case EncodeSet::Path:
      return any(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return any(" \"#<>?^`{}/:;=@[\\]|");
  }
  return false;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  // One code point can become several escapes: U+00E9 is C3 A9 in UTF-8 and is written "%C3%A9".
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // A single pass: "%2541" becomes "%41", because the decoded "%" is not looked at again.
    if (in[i] == '%' && i + 2 < in.size() && hex_value(static_cast<unsigned char>(in[i + 1])) >= 0 &&
        hex_value(static_cast<unsigned char>(in[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

}  // namespace tavrin::url::detail
