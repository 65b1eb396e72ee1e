/*
 * Checks that the secret holders zero their memory before they give it up, by replacing the
 * program's global operator new and delete and reading a block while it is being freed. A test
 * names one block with watch(), does the step that should release it, then reads g_seen (the block
 * came back) and g_was_zero (every watched byte was zero). This state is a set of plain globals
 * with room for one block, so each watch() belongs right before the step it is meant for. Secret32
 * is tested in raw storage instead, which can still be read after the destructor has run.
 */
#include "base/secret/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The global operator delete is replaced in this test program so that the tests can look at a
// block's bytes at the moment it is handed back: a watched block must arrive wiped.
namespace {
const void* g_watched = nullptr;
std::size_t g_watched_size = 0;
bool g_seen = false;
bool g_was_zero = false;

// Has to run before std::free, as the bytes may not be read afterwards. It allocates nothing, so
// it cannot lead back into operator delete.
void inspect(void* p) {
  if (p != nullptr && p == g_watched) {
    const auto* b = static_cast<const unsigned char*>(p);
    g_was_zero = std::all_of(b, b + g_watched_size, [](unsigned char c) { return c == 0; });
    g_seen = true;
    // One look per watch(): malloc may hand out the same address again, and the release of that
    // later block would overwrite the result.
    g_watched = nullptr;
  }
}

void watch(const void* p, std::size_t size) {
  g_watched = p;
  g_watched_size = size;
  g_seen = false;
  g_was_zero = false;
}
}  // namespace

void operator delete(void* p) noexcept {
  inspect(p);
  std::free(p);
}
// Which of the two forms a delete ends in is the compiler's and library's choice, so both inspect;
// a release through an unwatched form would leave g_seen false.
void operator delete(void* p, std::size_t) noexcept {
  inspect(p);
  std::free(p);
}
// Replaced too, so that what the operators above pass to std::free did come from malloc. malloc(0)
// may return null, which new must not, hence the one byte.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

namespace {

using tavrin::Secret32;
using tavrin::SecretBytes;
using tavrin::SecretString;

TEST(SecretBytes, DestructionWipesTheWholeAllocation) {
  auto* s = new SecretBytes();
  s->reserve(64);
  s->append(std::string_view("top secret material"));
  watch(s->data(), s->capacity());  // the whole block, not only the used part
  delete s;
  // g_was_zero is also false when the block never came back; asserting this first tells the two
  // failures apart.
  ASSERT_TRUE(g_seen);
  EXPECT_TRUE(g_was_zero);
}

TEST(SecretBytes, GrowthWipesTheOldBlock) {
  SecretBytes s;
  s.reserve(8);
  s.append(std::string_view("12345678"));
  const void* old = s.data();
  watch(old, 8);
  // Adds 37 bytes to the 8 already held, more than the reserved block was asked for.
  s.append(std::string_view("and more bytes that force a new block"));
  ASSERT_TRUE(g_seen);
  EXPECT_TRUE(g_was_zero);
  EXPECT_EQ(s.view(), "12345678and more bytes that force a new block");
}

TEST(SecretBytes, AssignmentWipesTheBlockItReplaces) {
  SecretBytes a = SecretBytes::from_text("first secret, long enough");
  SecretBytes b = SecretBytes::from_text("second");
  watch(a.data(), a.capacity());
  a = std::move(b);
  ASSERT_TRUE(g_seen);
  EXPECT_TRUE(g_was_zero);
  EXPECT_EQ(a.view(), "second");
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): moved-from is left empty
}

TEST(SecretBytes, ClearZeroesTheCapacityAndKeepsTheBlock) {
  SecretBytes s = SecretBytes::from_text("abcdef");
  // Read again after clear(), which is valid only as long as clear() keeps the block.
  const std::uint8_t* p = s.data();
  std::size_t cap = s.capacity();
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.capacity(), cap);
  EXPECT_TRUE(std::all_of(p, p + cap, [](std::uint8_t c) { return c == 0; }));
}

TEST(SecretBytes, EqualsComparesContentAndLength) {
  SecretBytes s = SecretBytes::from_text("abc");
  const std::uint8_t same[] = {'a', 'b', 'c'};
  const std::uint8_t other[] = {'a', 'b', 'd'};
  const std::uint8_t shorter[] = {'a', 'b'};
  EXPECT_TRUE(s.equals(same));
  EXPECT_FALSE(s.equals(other));
  EXPECT_FALSE(s.equals(shorter));
  EXPECT_TRUE(SecretBytes().equals({}));
}

TEST(SecretString, DestructionAndGrowthWipe) {
  auto* s = new SecretString("short");  // no inline storage: even short texts live in the block
  watch(s->data(), s->capacity());
  s->append(std::string_view(" text that grows well beyond the first block of the buffer"));
  ASSERT_TRUE(g_seen);
  EXPECT_TRUE(g_was_zero);
  EXPECT_EQ(s->view(), "short text that grows well beyond the first block of the buffer");
  // The first watch was used up by the growth, and data() now points to another block, so the
  // destructor needs a watch of its own.
  watch(s->data(), s->capacity());
  delete s;
  ASSERT_TRUE(g_seen);
  EXPECT_TRUE(g_was_zero);
}

TEST(SecretArray, WipesOnDestructionAndWhenMovedFrom) {
  alignas(Secret32) unsigned char storage[sizeof(Secret32)];
  auto* a = new (storage) Secret32();
  std::fill(a->data(), a->data() + 32, 0xAB);
  Secret32 b(std::move(*a));
  EXPECT_EQ(b[31], 0xAB);
  EXPECT_EQ((*a)[0], 0);  // the source is wiped by the move
  // The move has already zeroed the array. Without new contents the check below would pass even if
  // the destructor wiped nothing.
  std::fill(a->data(), a->data() + 32, 0xCD);
  a->~Secret32();
  EXPECT_TRUE(std::all_of(storage, storage + sizeof(storage), [](unsigned char c) { return c == 0; }));
}

}  // namespace
