/*
 * Encodes texts as masked client WebSocket frames, appended to one string. The batch function
 * draws all masks, reserves the exact total, then has append_client_text_frame write each frame in
 * place, which relies on client_text_frame_size matching the bytes written.
 */
#include "kavel_ws/frame_writer.hpp"

#include <cstring>
#include <vector>

#include "base/crypto/primitives.hpp"

namespace tavrin::kavel_ws {
namespace {

constexpr std::uint8_t kFinText = 0x81;  // FIN, opcode 1 (text)
constexpr std::uint8_t kMasked = 0x80;

}  // namespace

std::size_t client_text_frame_size(std::size_t payload_size) {
  // A 200-byte payload takes two extra length bytes: 2 + 2 + 4 + 200 = 208.
  const std::size_t length_field = payload_size < 126 ? 0 : payload_size <= 0xFFFF ? 2 : 8;
  return 2 + length_field + 4 + payload_size;
}

void append_client_text_frame(std::string& out, std::string_view payload, const FrameMask& mask) {
  const std::size_t n = payload.size();
  const std::size_t at = out.size();
  out.resize(at + client_text_frame_size(n));
  // Taken after the resize, which may move the string's storage.
  auto* p = reinterpret_cast<std::uint8_t*>(out.data() + at);
  *p++ = kFinText;
  if (n < 126) {
    *p++ = static_cast<std::uint8_t>(kMasked | n);
  } else if (n <= 0xFFFF) {
    *p++ = kMasked | 126;
    *p++ = static_cast<std::uint8_t>(n >> 8);
    *p++ = static_cast<std::uint8_t>(n);
  } else {
    *p++ = kMasked | 127;
    // Most significant byte first; widening to 64 bits keeps the shift by 56 defined where size_t
    // is narrower.
    for (int shift = 56; shift >= 0; shift -= 8) *p++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> shift);
  }
  std::memcpy(p, mask.data(), mask.size());
  p += mask.size();

  // Eight bytes at a time: the mask repeated twice, in memory order, so the byte order of the
  // machine does not matter.
  const auto* in = reinterpret_cast<const std::uint8_t*>(payload.data());
  std::uint8_t wide_bytes[8];
  for (std::size_t i = 0; i < 8; ++i) wide_bytes[i] = mask[i % 4];
  std::uint64_t wide;
  std::memcpy(&wide, wide_bytes, 8);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, in + i, 8);
    chunk ^= wide;
    std::memcpy(p + i, &chunk, 8);
  }
  // Here i is a multiple of 8, so the mask stays in phase: of 13 bytes, the last five use mask
  // bytes 0, 1, 2, 3, 0.
  for (; i < n; ++i) p[i] = in[i] ^ mask[i % 4];
}

Status append_client_text_frames(std::string& out, std::span<const std::string> texts) {
  std::vector<std::uint8_t> masks(texts.size() * 4);
  // Drawn before out is touched, so a failure leaves it unchanged.
  if (auto drawn = crypto::random_bytes(masks); !drawn) return drawn;
  std::size_t total = out.size();
  for (const std::string& t : texts) total += client_text_frame_size(t.size());
  out.reserve(total);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    FrameMask mask;
    std::memcpy(mask.data(), masks.data() + 4 * k, 4);
    append_client_text_frame(out, texts[k], mask);
  }
  return {};
}

}  // namespace tavrin::kavel_ws
