#pragma once
// The perfect-hash lookup of the embedded page files: a hash-and-displace (CHD) table over
// SipHash-1-3 in its 128-bit form. The build tool finds a hash key and displacements that give
// every file its own slot; the program only hashes, reads one slot and compares.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"

namespace tavrin::page_assets {

struct Hash128 {
  uint64_t h1 = 0;  // first half of the output
  uint64_t h2 = 0;  // second half
};

// SipHash-1-3 with 128-bit output over the bytes as given (no length prefix, no terminator).
Hash128 siphash13_128(uint64_t k0, uint64_t k1, std::string_view bytes);

struct Displacement {
  uint32_t d1 = 0;
  uint32_t d2 = 0;
};

struct KeyHashes {
  uint32_t g = 0;   // picks the displacement pair
  uint32_t f1 = 0;
  uint32_t f2 = 0;
};

// The three numbers of a key under a table's hash key (k0 = 0, k1 = hash key).
KeyHashes key_hashes(uint64_t hash_key, std::string_view key);

// The slot a key lands on, or nothing for a table without displacements or entries.
std::optional<std::size_t> slot_of(uint64_t hash_key, std::span<const Displacement> displacements,
                                   std::size_t table_len, std::string_view key);

// A layout found for a set of keys: the hash key, the displacements, and for each slot the index
// of the key placed there (order[slot] = position in the input).
struct TableLayout {
  uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> order;
};

// Finds a layout for distinct keys, trying hash keys drawn from `seed` in a fixed sequence, so the
// same keys always give the same table. An empty key set gives an empty table.
Result<TableLayout> find_layout(std::span<const std::string> keys, uint64_t seed);

}  // namespace tavrin::page_assets
