/*
 * Checks the bech32 text forms of 32-byte keys in both directions, then the ways a text can be
 * refused, with the exact error of each. The key tests compare against fixed pairs of hex and
 * text, so an encoder and decoder that were wrong in the same way would still fail. The last test
 * goes below the key functions to the general decoder, which accepts other prefixes and payload
 * sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding/bech32.hpp"
#include "base/encoding/hex.hpp"

namespace {

using namespace tavrin::encoding;

// The output has a fixed size, so `hex` must hold exactly 64 digits. A bad constant is reported
// but does not stop the calling test.
std::array<std::uint8_t, 32> key(std::string_view hex) {
  std::array<std::uint8_t, 32> out{};
  EXPECT_TRUE(hex_decode_into(hex, out).ok());
  return out;
}

// The examples published with NIP-19.
constexpr std::string_view kPubHex = "7e7e9c42a91bfef19fa929e5fda1b72e0ebc1a4c1141673e2794234d86addf4e";
constexpr std::string_view kNpub = "npub10elfcs4fr0l0r8af98jlmgdh9c8tcxjvz9qkw038js35mp4dma8qzvjptg";
constexpr std::string_view kSecHex = "67dea2ed018072d675f5415ecfaed7d2597555e202d85b3d65ea4e58d2d92ffa";
constexpr std::string_view kNsec = "nsec1vl029mgpspedva04g90vltkh6fvh240zqtv9k0t9af8935ke9laqsnlfe5";

TEST(Bech32, NostrKeyForms) {
  EXPECT_EQ(npub_encode(key(kPubHex)), kNpub);
  EXPECT_EQ(nsec_encode(key(kSecHex)).view(), kNsec);
  auto p = npub_decode(kNpub);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(hex_encode(*p), kPubHex);
  auto s = nsec_decode(kNsec);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(hex_encode(s->span()), kSecHex);
  // An all upper-case text is the same text.
  std::string upper(kNpub);
  // std::toupper is undefined for negative values, hence the cast through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(hex_encode(*npub_decode(upper)), kPubHex);
}

TEST(Bech32, RefusesBrokenTexts) {
  std::string flipped(kNpub);
  // Index 20 lies after the separator at index 4, and the new character is valid and different
  // ('f' becomes 'q'), so only the checksum can fail.
  flipped[20] = flipped[20] == 'q' ? 'p' : 'q';
  std::string mixed(kNpub);
  // Index 10 is the letter 's'; a digit would stay the same and leave the case unmixed.
  mixed[10] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[10])));
  // The same payload under bech32m's checksum constant must not pass.
  const std::string bech32m = "npub10elfcs4fr0l0r8af98jlmgdh9c8tcxjvz9qkw038js35mp4dma8qhszdw2";
  // Positions count from zero over the whole text, prefix included: in "npub1qqqqqbqqq" the 'b' is
  // at 10.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {flipped, "invalid bech32: invalid checksum"},
      {mixed, "invalid bech32: mixed case"},
      {bech32m, "invalid bech32: invalid checksum"},
      {"npub", "invalid bech32: length 4 out of range"},
      {std::string(91, 'q'), "invalid bech32: length 91 out of range"},
      {"npubqqqqqqqq", "invalid bech32: no separator"},
      {"1qqqqqqqqq", "invalid bech32: empty human-readable part"},
      {"npub1qqqqqbqqq", "invalid bech32: invalid character 'b' at position 10"},
      {"npub1 qqqqqqq", "invalid bech32: invalid character ' ' at position 5"},
      {std::string(kNsec), "expected prefix `npub`, got `nsec`"},
  };
  for (const auto& [text, error] : cases) {
    auto d = npub_decode(text);
    ASSERT_FALSE(d.ok()) << text;
    EXPECT_EQ(d.error(), error) << text;
  }
  EXPECT_EQ(nsec_decode(kNpub).error(), "expected prefix `nsec`, got `npub`");
  // A valid text of the wrong size.
  const std::vector<std::uint8_t> short_key(31, 7);
  // The encoder gives this text a correct checksum, so only the size check can refuse it.
  EXPECT_EQ(npub_decode(bech32_encode("npub", short_key)).error(), "expected 32 bytes, got 31");
}

TEST(Bech32, GeneralDecoderMatchesBip173Examples) {
  // The last six characters are the checksum, so nothing is left between it and the separator:
  // empty data is valid here. The prefix comes back in lower case.
  auto d = bech32_decode("A12UEL5L");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->hrp, "a");
  EXPECT_TRUE(d->data.empty());
  EXPECT_TRUE(bech32_decode("abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw").ok());
  // Leftover bits that are not zero padding: five whole bits, and two non-zero bits.
  EXPECT_EQ(bech32_decode("a1lmyple6").error(), "invalid bech32: invalid padding");
  // 'q' and 'p' stand for 0 and 1: the ten bits 00000 00001 make one zero byte and leave 01.
  EXPECT_EQ(bech32_decode("a1qpamnt9j").error(), "invalid bech32: invalid padding");
}

}  // namespace
