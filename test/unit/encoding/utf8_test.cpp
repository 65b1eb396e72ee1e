#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding/hex.hpp"
#include "base/encoding/utf8.hpp"

namespace {

using namespace tavrin::encoding;

std::string bytes(std::string_view hex) {
  auto d = hex_decode(hex);
  EXPECT_TRUE(d.ok());
  return std::string(d->begin(), d->end());
}

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Expected results as a browser's TextDecoder gives them.
struct Case {
  std::string_view hex;
  std::string expected;
};
const std::vector<Case> kCases = {
    {"", ""},
    {"616263", "abc"},
    {"e282ac", "\xe2\x82\xac"},
    {"80", R},
    {"c080", R + R},               // C0 never starts a sequence
    {"c1bf", R + R},
    {"e08080", R + R + R},         // overlong three-byte form
    {"eda080", R + R + R},         // a surrogate
    {"edbfbf", R + R + R},
    {"efbfbf", "\xef\xbf\xbf"},    // a noncharacter is still a character
    {"f09f98", R},                 // truncated at the end: one maximal subpart
    {"f09f9841", R + "A"},
    {"f4908080", R + R + R + R},   // above U+10FFFF
    {"f5", R},
    {"61e282", "a" + R},
    {"c2", R},
    {"e2e282ac", R + "\xe2\x82\xac"},
    {"f0909090f09090", "\xf0\x90\x90\x90" + R},
    {"e0a0", R},
};

TEST(Utf8, ReplacesEachMaximalSubpart) {
  for (const auto& c : kCases) {
    EXPECT_EQ(utf8_decode_lossy(bytes(c.hex)), c.expected) << c.hex;
  }
}

TEST(Utf8, StreamGivesTheWholeResultWhateverTheSplit) {
  std::string all;
  std::string expected;
  for (const auto& c : kCases) {
    // Joining the cases with "|" keeps each case's result independent of its neighbours.
    all += bytes(c.hex) + "|";
    expected += c.expected + "|";
  }
  all += bytes("f09f98");  // ends inside a character
  expected += R;
  ASSERT_EQ(utf8_decode_lossy(all), expected);
  for (std::size_t cut1 = 0; cut1 <= all.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= all.size(); cut2 += 7) {
      Utf8StreamDecoder d;
      std::string out = d.decode(std::string_view(all).substr(0, cut1));
      out += d.decode(std::string_view(all).substr(cut1, cut2 - cut1));
      out += d.decode(std::string_view(all).substr(cut2));
      out += d.finish();
      ASSERT_EQ(out, expected) << "cuts at " << cut1 << " and " << cut2;
      // Split pieces, the rest of each decoded by a writer that replaces as the decoder does.
      Utf8StreamDecoder s;
      std::string written;
      for (auto piece : {std::string_view(all).substr(0, cut1), std::string_view(all).substr(cut1, cut2 - cut1),
                         std::string_view(all).substr(cut2)}) {
        auto parts = s.split(piece);
        written += parts.lead + utf8_decode_lossy(parts.whole);
      }
      written += s.finish();
      ASSERT_EQ(written, expected) << "split at " << cut1 << " and " << cut2;
    }
  }
}

TEST(Utf8, StreamCarriesASplitCharacterToTheNextPiece) {
  Utf8StreamDecoder d;
  const std::string euro = "\xe2\x82\xac";
  EXPECT_EQ(d.decode("price " + euro.substr(0, 1)), "price ");
  EXPECT_EQ(d.pending(), 1u);
  EXPECT_EQ(d.decode(euro.substr(1, 1)), "");
  EXPECT_EQ(d.decode(euro.substr(2) + "5"), euro + "5");
  EXPECT_EQ(d.pending(), 0u);
  EXPECT_EQ(d.finish(), "");
  // A piece that breaks the held-back sequence gives the replacement and goes on.
  EXPECT_EQ(d.decode("\xe2\x82"), "");
  EXPECT_EQ(d.decode("x"), R + "x");
  // What is left unfinished at the end becomes one replacement character.
  EXPECT_EQ(d.decode("\xf0\x9f"), "");
  EXPECT_EQ(d.finish(), R);
  EXPECT_EQ(d.finish(), "");
}

}  // namespace
