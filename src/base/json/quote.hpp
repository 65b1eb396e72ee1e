#pragma once
// The string writer shared by every JSON writer of the native side (also the pairing messages,
// which write into wiping buffers): the escaping of JavaScript's JSON.stringify, with each
// invalid UTF-8 sequence written as U+FFFD. `Sink` has put(char) and put(std::string_view).
#include <cstddef>
#include <string_view>

#include "base/json/utf8.hpp"

namespace tavrin::json {

template <class Sink>
void write_quoted(Sink& out, std::string_view s) {
  out.put('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Runs of characters written as they are go out in one piece.
      std::size_t j = i;
      while (j < s.size()) {
        const auto d = static_cast<unsigned char>(s[j]);
        if (d >= 0x80 || d < 0x20 || d == '"' || d == '\\') break;
        ++j;
      }
      if (j > i) {
        out.put(s.substr(i, j - i));
        i = j;
        continue;
      }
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
    char32_t cp;
    bool valid;
    std::size_t n = utf8::next(s, i, cp, valid);
    if (valid) {
      out.put(s.substr(i, n));
    } else {
      out.put("\xef\xbf\xbd");  // U+FFFD
    }
    i += n;
  }
  out.put('"');
}

}  // namespace tavrin::json
