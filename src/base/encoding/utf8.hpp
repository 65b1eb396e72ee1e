#pragma once
// Lossy UTF-8 decoding as the WHATWG Encoding Standard does it (the same as a browser's
// TextDecoder): every maximal subpart of an invalid or truncated sequence becomes one U+FFFD.
#include <string>
#include <string_view>

namespace tavrin::encoding {

// Decodes a complete byte string; an unfinished sequence at the end becomes U+FFFD.
std::string utf8_decode_lossy(std::string_view bytes);

// Decodes a byte stream that arrives in pieces. A sequence that is still unfinished at the end of
// a piece is kept and completed by the next piece, so a character split between two pieces comes
// out whole; finish() turns a sequence left unfinished at the end of the stream into U+FFFD.
class Utf8StreamDecoder {
 public:
  std::string decode(std::string_view piece);
  std::string finish();
  // The number of bytes held back from the pieces seen so far (0 to 3).
  std::size_t pending() const { return pending_len_; }

 private:
  unsigned char pending_[4] = {};
  std::size_t pending_len_ = 0;
};

}  // namespace tavrin::encoding
