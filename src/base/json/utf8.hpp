#pragma once
// UTF-8 decoding for the JSON reader and writers (internal).
#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::json::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point starting at s[i] (i < s.size()) and returns the number of bytes it
// takes. An ill-formed sequence gives U+FFFD, valid = false, and the length of its maximal
// well-formed prefix (at least 1), so that each bad sequence is replaced once, as browsers do.
inline std::size_t next(std::string_view s, std::size_t i, char32_t& cp, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xbf;
  char32_t acc;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1;
    acc = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2;
    acc = b0 & 0x0f;
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3;
    acc = b0 & 0x07;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    cp = kReplacement;
    valid = false;
    return 1;
  }
  std::size_t n = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + n >= s.size()) {
      cp = kReplacement;
      valid = false;
      return n;
    }
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < lo || b > hi) {
      cp = kReplacement;
      valid = false;
      return n;
    }
    lo = 0x80;
    hi = 0xbf;
    acc = (acc << 6) | (b & 0x3f);
    ++n;
  }
  cp = acc;
  return n;
}

inline std::size_t next(std::string_view s, std::size_t i, char32_t& cp) {
  bool valid;
  return next(s, i, cp, valid);
}

inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

inline bool valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    bool ok;
    i += next(s, i, cp, ok);
    if (!ok) return false;
  }
  return true;
}

}  // namespace tavrin::json::utf8
