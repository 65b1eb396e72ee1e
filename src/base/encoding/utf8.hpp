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
  // The same for a caller that decodes as it writes (a writer that replaces each invalid sequence
  // as this decoder does, such as json::append_escaped): `lead` is what the bytes held back from
  // the pieces before make with this piece's first bytes, decoded; `whole` is the rest of the
  // piece up to an unfinished sequence at its end, which is held back; lead followed by `whole`
  // decoded (a sequence cut short at its end being one U+FFFD, as utf8_decode_lossy has it) is
  // what decode() gives. `whole` points into `piece`.
  struct Split {
    std::string lead;
    std::string_view whole;
  };
  Split split(std::string_view piece);
  std::string finish();
  // The number of bytes held back from the pieces seen so far (0 to 3).
  std::size_t pending() const { return pending_len_; }

 private:
  unsigned char pending_[4] = {};
  std::size_t pending_len_ = 0;
};

}  // namespace tavrin::encoding
