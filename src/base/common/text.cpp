/*
 * Compares, trims, validates and fills in text byte by byte, independent of the locale. The
 * Unicode functions share decode_at(), which reports a malformed sequence as length 0, and each
 * caller decides what that means: reject, skip a byte or stop trimming. The trimming functions
 * return views into the caller's text, which must outlive them. The environment readers build on
 * these and return copies.
 */
#include "base/common/text.hpp"

#include <cstdlib>

namespace tavrin::text {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_ascii_ws(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

namespace {

bool is_white_space(char32_t cp) {
  // The Unicode White_Space property.
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Decodes one UTF-8 sequence starting at s[i]; returns its length, or 0 when invalid.
size_t decode_at(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  char32_t min;
  if (c < 0x80) { cp = c; return 1; }
  // min is the smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, so
  // the final check refuses it as overlong.
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Besides overlong forms, this refuses values above the Unicode range and the surrogates, which
  // UTF-8 may not encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t n = decode_at(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool has_control_or_white_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t n = decode_at(s, i, cp);
    if (n == 0) {
      // Moving on by a single byte finds the next valid sequence even when the broken one was cut
      // short.
      ++i;
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_white_space(cp)) return true;
    i += n;
  }
  return false;
}

std::string_view trim_unicode_ws(std::string_view s) {
  // Leading.
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t n = decode_at(s, i, cp);
    if (n == 0 || !is_white_space(cp)) break;
    i += n;
  }
  s.remove_prefix(i);
  // Trailing: step back over one code point at a time.
  while (!s.empty()) {
    // Step back over at most three continuation bytes to the lead byte. For a trailing E3 80 80
    // (U+3000), start moves from the last byte to E3 and all three bytes decode together.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    char32_t cp;
    size_t n = decode_at(s, start, cp);
    // The sequence must end exactly at the end of s. In a space followed by a stray 80, the space
    // decodes with length 1 but leaves 80 over, so nothing is trimmed.
    if (n == 0 || start + n != s.size() || !is_white_space(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

std::string_view strip_trailing(std::string_view s, char ch) {
  while (!s.empty() && s.back() == ch) s.remove_suffix(1);
  return s;
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto it = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Once the arguments run out, "{}" is copied literally: "{} {}" with only "x" gives "x {}".
    // Inserted text is not scanned again, so braces inside an argument stay as they are.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && it != args.end()) {
      out.append(*it++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace tavrin::text

namespace tavrin::env {

std::optional<std::string> raw(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  // Copied, because a later change to the environment may invalidate the pointer from getenv.
  return std::string(v);
}

std::optional<std::string> set_value(const char* name) {
  auto v = raw(name);
  if (!v || !text::is_valid_utf8(*v)) return std::nullopt;
  auto t = text::trim_unicode_ws(*v);
  if (t.empty()) return std::nullopt;
  // t points into v, which dies on return, so the result needs its own string.
  return std::string(t);
}

}  // namespace tavrin::env
