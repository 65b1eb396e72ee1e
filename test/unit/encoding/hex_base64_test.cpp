/*
 * Pins down the hex and base64 codecs: what they produce, what they accept, and the exact error
 * for each refused text. Where an input has several faults, the expected text also fixes which one
 * is reported first. The variants for secrets are run beside the plain decoders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding/base64.hpp"
#include "base/encoding/hex.hpp"

namespace {

using namespace tavrin::encoding;

std::string as_text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0xab, 0xCD, 0xff};
  EXPECT_EQ(hex_encode(bytes), "0001abcdff");
  auto d = hex_decode("0001ABcdFf");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(*d, bytes);
  EXPECT_TRUE(hex_decode("")->empty());
}

TEST(Hex, ErrorTexts) {
  // Positions are byte offsets counted from zero, and the offending byte is shown in escaped form
  // where it is not printable.
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::string(63, 'a'), "Odd number of digits"},
      {"zz" + std::string(62, '0'), "Invalid character 'z' at position 0"},
      {"0g", "Invalid character 'g' at position 1"},
      // An odd length is reported even when a bad character comes first.
      {"zzz", "Odd number of digits"},
      {"00 1", "Invalid character ' ' at position 2"},
      {"0\n", "Invalid character '\\n' at position 1"},
      {"0\t", "Invalid character '\\t' at position 1"},
      {"0\r", "Invalid character '\\r' at position 1"},
      {std::string("0\0", 2), "Invalid character '\\0' at position 1"},
      {"0'", "Invalid character '\\'' at position 1"},
      {"0\\", "Invalid character '\\\\' at position 1"},
      {"0\"", "Invalid character '\"' at position 1"},
      {"0\x1b", "Invalid character '\\u{1b}' at position 1"},
      {"0\x7f", "Invalid character '\\u{7f}' at position 1"},
      {"0\x01", "Invalid character '\\u{1}' at position 1"},
      // Bytes above 0x7F are shown as the code point of the same number.
      {"0\xe9", "Invalid character '\xc3\xa9' at position 1"},
      {"0\xff", "Invalid character '\xc3\xbf' at position 1"},
      {"0\x85", "Invalid character '\\u{85}' at position 1"},
      {"0\xa0", "Invalid character '\\u{a0}' at position 1"},
      {"0\xad", "Invalid character '\\u{ad}' at position 1"},
  };
  for (const auto& c : cases) {
    auto d = hex_decode(c.text);
    ASSERT_FALSE(d.ok()) << c.text;
    EXPECT_EQ(d.error(), c.error);
    // The secret variant must fail with the same text as the plain one, so each case runs through
    // both.
    auto s = hex_decode_secret(c.text);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
  }
}

// Three checks in order: even number of digits, valid digits, then the length the output needs.
// "x0" is also too short for four bytes, yet the bad character is what gets reported.
TEST(Hex, DecodeIntoChecksTheLengthAfterTheDigits) {
  std::uint8_t out[4];
  EXPECT_TRUE(hex_decode_into("deadBEEF", out).ok());
  EXPECT_EQ(out[0], 0xde);
  EXPECT_EQ(out[3], 0xef);
  EXPECT_EQ(hex_decode_into("dead", out).error(), "expected 8 hex digits, got 4");
  EXPECT_EQ(hex_decode_into("dea", out).error(), "Odd number of digits");
  EXPECT_EQ(hex_decode_into("x0", out).error(), "Invalid character 'x' at position 0");
}

TEST(Base64, RoundTripsEveryTailLength) {
  // RFC 4648 section 10.
  const std::vector<std::pair<std::string, std::string>> rfc = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  // One leftover byte takes two characters and "==", two take three characters and "=", and none
  // needs no padding.
  for (const auto& [plain, coded] : rfc) {
    EXPECT_EQ(base64_encode(plain), coded);
    auto d = base64_decode(coded);
    ASSERT_TRUE(d.ok()) << coded << ": " << d.error();
    EXPECT_EQ(as_text(*d), plain);
  }
  // Covers each byte value once; 256 is 85 * 3 + 1, so the text also ends in a one-byte tail.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  auto d = base64_decode(base64_encode(all));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, all);
  // Uses both non-alphanumeric characters: '+', '/' and '8' are 62, 63 and 60, so the bits 111110
  // 111111 111100 regroup to 0xfb, 0xff and two zero bits.
  auto s = base64_decode_secret("+/8=");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ((*s)[0], 0xfb);
  EXPECT_EQ((*s)[1], 0xff);
}

TEST(Base64, RefusesWhatIsNotCanonical) {
  // The length is checked first, so "Zm9v\nYmFy" with its nine bytes fails on that and not on the
  // newline. 'h' is 33, binary 100001: "Zh==" uses only its top two bits, and the rest must be
  // zero but end in 1. Without that rule "Zg==" and "Zh==" would decode to the same byte. In the
  // last case the byte 0xC3 is shown as code point U+00C3, whose UTF-8 form is C3 83.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Zg", "invalid length 2: not a multiple of 4"},
      {"Zm9vY", "invalid length 5: not a multiple of 4"},
      {"Zm9v\nYmFy", "invalid length 9: not a multiple of 4"},
      {"Zm9v\nYmE", "invalid character '\\n' at offset 4"},
      {"Zm 9", "invalid character ' ' at offset 2"},
      {"Zm-_", "invalid character '-' at offset 2"},
      {"Zg==Zg==", "invalid padding at offset 2"},
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 0"},
      {"Zg=a", "invalid padding at offset 2"},
      {"Zh==", "non-canonical trailing bits at offset 1"},
      {"Zm9=", "non-canonical trailing bits at offset 2"},
      {"Zm\xc3\xa9", "invalid character '\xc3\x83' at offset 2"},
  };
  for (const auto& [text, error] : cases) {
    auto d = base64_decode(text);
    ASSERT_FALSE(d.ok()) << text;
    EXPECT_EQ(d.error(), error) << text;
  }
}

}  // namespace
