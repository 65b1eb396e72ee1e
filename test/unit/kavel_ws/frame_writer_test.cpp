/*
 * Checks the writer of masked WebSocket text frames by decoding its output again. A small reader
 * takes one frame from a position in the buffer, undoes the mask and moves the position on, so
 * that consecutive frames can be read by calling it repeatedly. One test uses a fixed mask and
 * payload sizes around the points where the length field grows. The other writes a batch with
 * masks drawn by the writer and expects the same texts in the same order, with nothing left over.
 */
#include "kavel_ws/frame_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tavrin;
using kavel_ws::FrameMask;

// One frame read back as a server reads it.
struct Frame {
  std::uint8_t first = 0;
  bool masked = false;
  std::size_t length_field = 0;  // bytes of extended length
  FrameMask mask{};
  std::string payload;
};

// Reads the frame at `at`, unmasking its payload, and moves `at` past it.
Frame read_frame(const std::string& wire, std::size_t& at) {
  // Indexes are relative to `at`, so `at` must not move until the whole frame is read. A header
  // cut short makes wire.at throw.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(wire.at(at + i)); };
  Frame f;
  f.first = byte(0);
  f.masked = (byte(1) & 0x80) != 0;
  std::uint64_t n = byte(1) & 0x7F;
  std::size_t p = 2;
  // 126 and 127 are not lengths but markers for 2 or 8 further bytes, most significant first. A
  // payload of 65536 arrives as `00 00 00 00 00 01 00 00`.
  if (n == 126 || n == 127) {
    f.length_field = n == 126 ? 2 : 8;
    n = 0;
    for (std::size_t i = 0; i < f.length_field; ++i) n = (n << 8) | byte(p + i);
    p += f.length_field;
  }
  for (std::size_t i = 0; i < 4; ++i) f.mask[i] = byte(p + i);
  p += 4;
  // substr would quietly return fewer bytes if the length were too large, so the bound is checked
  // first.
  EXPECT_LE(at + p + n, wire.size()) << "frame runs past the buffer";
  f.payload = wire.substr(at + p, n);
  // XOR with the same mask byte restores the original, and the mask repeats every 4 payload bytes.
  for (std::size_t i = 0; i < f.payload.size(); ++i) f.payload[i] = static_cast<char>(f.payload[i] ^ f.mask[i % 4]);
  at += p + n;
  return f;
}

std::string text_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

TEST(FrameWriter, LengthsTakeTheirShortestFormAndUnmaskToThePayload) {
  struct Case {
    std::size_t size;
    std::size_t length_field;
  };
  // The sizes sit on both sides of each switch: 125 is the last to fit the 7-bit field, 65535 the
  // last to fit two bytes.
  const Case cases[] = {{0, 0}, {1, 0}, {125, 0}, {126, 2}, {65535, 2}, {65536, 8}, {70001, 8}};
  const FrameMask mask{0x37, 0xfa, 0x21, 0x3d};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string payload = text_of(c.size);
    std::string wire = "prefix";  // appended after what is there
    kavel_ws::append_client_text_frame(wire, payload, mask);
    ASSERT_EQ(wire.size(), 6 + kavel_ws::client_text_frame_size(c.size));
    EXPECT_EQ(wire.substr(0, 6), "prefix");
    std::size_t at = 6;
    const Frame f = read_frame(wire, at);
    EXPECT_EQ(f.first, 0x81) << "FIN, no extension bits, opcode text";
    EXPECT_TRUE(f.masked);
    EXPECT_EQ(f.length_field, c.length_field);
    EXPECT_EQ(f.mask, mask);
    EXPECT_EQ(f.payload, payload);
    EXPECT_EQ(at, wire.size());
    // An empty payload would equal itself, so short sizes are left out.
    if (c.size >= 8) EXPECT_NE(wire.substr(wire.size() - c.size), payload) << "the payload goes out masked";
  }
}

TEST(FrameWriter, ABatchIsItsFramesInOrderEachWithAFreshMask) {
  std::vector<std::string> texts;
  for (std::size_t n : {0, 3, 125, 126, 9, 65536, 17, 1000}) texts.push_back(text_of(n));
  texts.push_back("é \"q\" \u2028 \U0001F600");
  for (int i = 0; i < 23; ++i) texts.push_back("t" + std::to_string(i));

  std::string wire;
  ASSERT_TRUE(kavel_ws::append_client_text_frames(wire, texts));
  std::size_t at = 0;
  std::set<std::vector<std::uint8_t>> masks;
  for (const std::string& t : texts) {
    const Frame f = read_frame(wire, at);
    EXPECT_EQ(f.first, 0x81);
    EXPECT_TRUE(f.masked);
    EXPECT_EQ(f.payload, t);
    // The set keeps distinct masks only, so its size reveals a repeated one.
    masks.insert({f.mask.begin(), f.mask.end()});
  }
  EXPECT_EQ(at, wire.size()) << "nothing but the frames";
  EXPECT_EQ(masks.size(), texts.size()) << "every frame has a mask of its own";

  // Another batch of the same texts draws other masks.
  std::string again;
  ASSERT_TRUE(kavel_ws::append_client_text_frames(again, texts));
  // Length depends on the payload alone, so equal sizes with different bytes point to the masks.
  EXPECT_EQ(again.size(), wire.size());
  EXPECT_NE(again, wire);
}

}  // namespace
