#pragma once
// The string writer shared by every JSON writer of the native side (also the pairing messages,
// which write into wiping buffers): the escaping of JavaScript's JSON.stringify, with each
// invalid UTF-8 sequence written as U+FFFD. `Sink` has put(char) and put(std::string_view).
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json/utf8.hpp"

namespace tavrin::json {

namespace detail {

// The length of the run of bytes from s[i] on that are written as they stand: ASCII other than a
// control character, '"' or '\\', and whole valid multi-byte characters.
inline std::size_t plain_run(std::string_view s, std::size_t i) {
  const std::size_t start = i;
  const std::size_t n = s.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (;;) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are all plain ASCII: below 0x20 and from 0x80 on are
    // both below 0x20 as signed bytes.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      const int mask = _mm_movemask_epi8(special);
      if (mask != 0) {
        i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        break;
      }
      i += 16;
    }
#endif
    while (i < n) {
      const unsigned char d = p[i];
      if (d >= 0x80 || d < 0x20 || d == '"' || d == '\\') break;
      ++i;
    }
    if (i >= n || p[i] < 0x80) return i - start;
    char32_t cp;
    bool valid;
    const std::size_t len = utf8::next(s, i, cp, valid);
    if (!valid) return i - start;
    i += len;
  }
}

}  // namespace detail

// The string's characters as they stand inside a JSON string literal (without its quotes).
template <class Sink>
void write_escaped(Sink& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of characters written as they are go out in one piece.
    if (const std::size_t run = detail::plain_run(s, i); run > 0) {
      out.put(s.substr(i, run));
      i += run;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out.put("\\\""); break;
        case '\\': out.put("\\\\"); break;
        case '\b': out.put("\\b"); break;
        case '\f': out.put("\\f"); break;
        case '\n': out.put("\\n"); break;
        case '\r': out.put("\\r"); break;
        case '\t': out.put("\\t"); break;
        default:
        {
          static constexpr char kHex[] = "0123456789abcdef";
          const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
          out.put(std::string_view(esc, 6));
        }
      }
      ++i;
      continue;
    }
    // An invalid sequence (a valid one would have been part of the run).
    char32_t cp;
    bool valid;
    i += utf8::next(s, i, cp, valid);
    out.put("\xef\xbf\xbd");  // U+FFFD
  }
}

template <class Sink>
void write_quoted(Sink& out, std::string_view s) {
  out.put('"');
  write_escaped(out, s);
  out.put('"');
}

}  // namespace tavrin::json
