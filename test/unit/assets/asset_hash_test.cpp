#include "config/assets/asset_hash.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tavrin::page_assets {
namespace {

// A table made for eleven page files: with this hash key and these displacements each file's key
// lands on the slot listed. Getting every slot right needs SipHash-1-3-128 and the slot formula
// exactly (a 64-bit SipHash, swapped halves or another round count scatter them).
TEST(AssetHash, KnownTableKeysLandOnTheirSlots) {
  const uint64_t hash_key = 0xe207de9eb6020399ULL;
  const Displacement displacements[] = {{0, 0}, {5, 2}, {0, 3}};
  const struct {
    const char* key;
    std::size_t slot;
  } cases[] = {
      {"/assets/index-DP9lhjTr.js", 0},
      {"/assets/window-97_IqusH.js", 1},
      {"/assets/index-BuvpJLww.css", 2},
      {"/assets/index-DbYfwEkq.js", 3},
      {"/fonts/inter-latin-wght-normal.woff2", 4},
      {"/assets/sanitizeSvg-BRz1NfP5.js", 5},
      {"/favicon.png", 8},
      {"/fonts/OFL.txt", 9},
      {"/index.html", 10},
  };
  for (const auto& c : cases) {
    auto slot = slot_of(hash_key, displacements, 11, c.key);
    ASSERT_TRUE(slot.has_value()) << c.key;
    EXPECT_EQ(*slot, c.slot) << c.key;
  }
}

TEST(AssetHash, TableWithoutDisplacementsAnswersNothing) {
  EXPECT_FALSE(slot_of(0xe207de9eb6020399ULL, {}, 0, "/index.html").has_value());
  EXPECT_FALSE(slot_of(0xe207de9eb6020399ULL, {}, 11, "/index.html").has_value());
}

TEST(AssetHash, SipHashHalvesDependOnEveryByteAndTheLength) {
  // The length goes into the last block: a trailing NUL is another key.
  const std::string a("/index.html"), b("/index.html\0", 12), c("/index.htmm");
  auto ha = siphash13_128(0, 1, a), hb = siphash13_128(0, 1, b), hc = siphash13_128(0, 1, c);
  EXPECT_NE(ha.h1, hb.h1);
  EXPECT_NE(ha.h1, hc.h1);
  EXPECT_NE(ha.h1, ha.h2);
  // Every length across block boundaries hashes without touching bytes beyond the view.
  std::string text(40, 'x');
  std::set<uint64_t> seen;
  for (std::size_t n = 0; n <= text.size(); ++n) seen.insert(siphash13_128(0, 7, std::string_view(text).substr(0, n)).h1);
  EXPECT_EQ(seen.size(), text.size() + 1);
}

TEST(AssetHash, FoundLayoutsGiveEveryKeyItsOwnSlot) {
  for (std::size_t n : {1u, 2u, 5u, 11u, 64u, 300u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
    auto layout = find_layout(keys, 42);
    ASSERT_TRUE(layout.ok()) << n << ": " << layout.error();
    EXPECT_EQ(layout->displacements.size(), (n + 4) / 5);
    ASSERT_EQ(layout->order.size(), n);
    for (std::size_t slot = 0; slot < n; ++slot) {
      const std::string& key = keys[layout->order[slot]];
      EXPECT_EQ(slot_of(layout->hash_key, layout->displacements, n, key), slot) << key;
    }
    // The same keys give the same table on every build.
    auto again = find_layout(keys, 42);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->hash_key, layout->hash_key);
    EXPECT_EQ(again->order, layout->order);
  }
}

TEST(AssetHash, LayoutRejectsTheSameKeyTwiceAndHandlesNoKeys) {
  std::vector<std::string> dup = {"/a", "/b", "/a"};
  auto bad = find_layout(dup, 1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "asset table: the same key twice");

  auto empty = find_layout(std::vector<std::string>{}, 1);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->displacements.empty());
  EXPECT_FALSE(slot_of(empty->hash_key, empty->displacements, 0, "/a").has_value());
}

}  // namespace
}  // namespace tavrin::page_assets
