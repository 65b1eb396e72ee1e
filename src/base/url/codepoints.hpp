#pragma once
// Code point helpers of the URL parser (internal to base/url).
#include <string>
#include <string_view>

namespace tavrin::url::detail {

inline constexpr char32_t kEof = 0xFFFFFFFF;

// Decodes UTF-8 the way the WHATWG Encoding Standard does: each maximal ill-formed subpart
// becomes one U+FFFD. A byte order mark is kept.
std::u32string decode_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alnum(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The percent-encode sets of the URL Standard.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };
bool in_encode_set(char32_t c, EncodeSet set);
// Appends c, UTF-8 percent-encoded when it is in the set.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);

// Percent-decodes bytes ("%41" -> "A"; a "%" without two hex digits stays as it is).
std::string percent_decode(std::string_view in);

}  // namespace tavrin::url::detail
