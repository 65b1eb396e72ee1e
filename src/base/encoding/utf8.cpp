#include "base/encoding/utf8.hpp"

#include <algorithm>

namespace tavrin::encoding {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The WHATWG UTF-8 decoder's state between bytes.
struct State {
  unsigned needed = 0;  // continuation bytes still needed
  unsigned seen = 0;    // continuation bytes seen
  unsigned char lower = 0x80, upper = 0xBF;
  std::size_t start = 0;  // where the current sequence began in the input
};

// Decodes in[0..n) and appends to out. Returns the offset of an unfinished sequence at the end
// (n when there is none).
std::size_t decode_run(const unsigned char* in, std::size_t n, std::string& out) {
  State st;
  std::size_t i = 0;
  std::size_t plain_from = 0;  // start of a run of bytes that are copied as they are
  auto flush_plain = [&](std::size_t to) {
    if (to > plain_from) out.append(reinterpret_cast<const char*>(in + plain_from), to - plain_from);
  };
  while (i < n) {
    const unsigned char b = in[i];
    if (st.needed == 0) {
      if (b < 0x80) {
        ++i;
        continue;
      }
      flush_plain(i);
      st.start = i;
      if (b >= 0xC2 && b <= 0xDF) {
        st.needed = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) st.lower = 0xA0;
        if (b == 0xED) st.upper = 0x9F;
        st.needed = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) st.lower = 0x90;
        if (b == 0xF4) st.upper = 0x8F;
        st.needed = 3;
      } else {
        out += kReplacement;
        ++i;
        plain_from = i;
        continue;
      }
      st.seen = 0;
      ++i;
      continue;
    }
    if (b < st.lower || b > st.upper) {
      // The sequence so far is one maximal subpart; this byte is looked at again on its own.
      out += kReplacement;
      st = State{};
      plain_from = i;
      continue;
    }
    st.lower = 0x80;
    st.upper = 0xBF;
    ++st.seen;
    ++i;
    if (st.seen == st.needed) {
      out.append(reinterpret_cast<const char*>(in + st.start), i - st.start);
      st = State{};
      plain_from = i;
    }
  }
  if (st.needed != 0) return st.start;
  flush_plain(n);
  return n;
}

}  // namespace

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  if (decode_run(in, bytes.size(), out) != bytes.size()) out += kReplacement;
  return out;
}

Utf8StreamDecoder::Split Utf8StreamDecoder::split(std::string_view piece) {
  Split out;
  std::size_t from = 0;
  if (pending_len_ > 0) {
    // The held-back bytes began a sequence from a clean state and need at most 4 - pending more
    // to end it: decoding them with that much of the piece gives what decoding the whole stream
    // at once would give up to where this returns.
    unsigned char head[4];
    const std::size_t m = pending_len_;
    const std::size_t k = std::min(piece.size(), 4 - m);
    std::copy(pending_, pending_ + m, head);
    std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(k), head + m);
    const std::size_t rest = decode_run(head, m + k, out.lead);
    pending_len_ = 0;
    if (rest < m) {
      // Still unfinished, and the piece is used up (it was shorter than what is needed).
      pending_len_ = m + k;
      std::copy(head, head + m + k, pending_);
      return out;
    }
    from = rest - m;  // an unfinished sequence begun in these first bytes goes on below
  }
  std::string_view tail = piece.substr(from);
  // An unfinished sequence at the end starts within its last three bytes; decoding the last four
  // finds it (a byte that only continues a sequence never starts one).
  const std::size_t window = std::min<std::size_t>(tail.size(), 4);
  std::string scratch;
  const auto* last = reinterpret_cast<const unsigned char*>(tail.data() + tail.size() - window);
  const std::size_t unfinished = window - decode_run(last, window, scratch);
  out.whole = tail.substr(0, tail.size() - unfinished);
  pending_len_ = unfinished;
  for (std::size_t k = 0; k < unfinished; ++k) pending_[k] = last[window - unfinished + k];
  return out;
}

std::string Utf8StreamDecoder::decode(std::string_view piece) {
  Split parts = split(piece);
  std::string out = std::move(parts.lead);
  out.reserve(out.size() + parts.whole.size());
  const auto* in = reinterpret_cast<const unsigned char*>(parts.whole.data());
  // `whole` may end in the first bytes of a sequence that the next byte (not in `whole`) showed
  // to be invalid: they are one maximal subpart.
  if (decode_run(in, parts.whole.size(), out) != parts.whole.size()) out += kReplacement;
  return out;
}

std::string Utf8StreamDecoder::finish() {
  std::string out;
  if (pending_len_ > 0) {
    // An unfinished valid prefix is one maximal subpart: one replacement character.
    out += kReplacement;
    pending_len_ = 0;
  }
  return out;
}

}  // namespace tavrin::encoding
