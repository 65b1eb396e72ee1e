/*
 * Lays out a table in which n distinct keys fill exactly n slots, and finds a key's slot by
 * hashing alone. find_layout draws hash keys from a seeded sequence until try_layout can place
 * every key; slot_of later repeats the same arithmetic with the stored hash key and displacements.
 * The hash, the bucket choice and displace must therefore stay identical on both sides, or lookups
 * land on wrong slots. A key that was never in the table still gets a slot, so a caller has to
 * compare the key found there.
 */
#include "config/assets/asset_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace tavrin::page_assets {
namespace {

// b must be 1 to 63, since a shift by 64 is undefined.
constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void compress(uint64_t m) {
    v3 ^= m;
    round();  // one compression round
    v0 ^= m;
  }
  uint64_t finish_half() {
    round(); round(); round();  // three finalisation rounds
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Reads n bytes, at most 8, lowest first: 01 02 gives 0x0201, and n = 0 gives 0 without touching
// p.
uint64_t load_le(const unsigned char* p, std::size_t n) {
  uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= uint64_t{p[i]} << (8 * i);
  return m;
}

// splitmix64: a fixed sequence of candidate hash keys.
uint64_t next_candidate(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Unsigned arithmetic wraps at 32 bits, the same way in layout and lookup. With f1 = 7, f2 = 3, d1
// = 2, d2 = 1 the sum is 18, slot 3 in a table of 5.
uint32_t displace(uint32_t f1, uint32_t f2, uint32_t d1, uint32_t d2) { return d2 + f1 * d1 + f2; }

// Keys per bucket on average; a bucket is placed as one group.
constexpr std::size_t kBucketSize = 5;

std::optional<TableLayout> try_layout(std::span<const std::string> keys, uint64_t hash_key) {
  const std::size_t n = keys.size();
  // Rounds up, so 11 keys get 3 buckets.
  const std::size_t buckets_len = (n + kBucketSize - 1) / kBucketSize;
  std::vector<KeyHashes> hashes;
  hashes.reserve(n);
  for (const auto& k : keys) hashes.push_back(key_hashes(hash_key, k));

  std::vector<std::vector<std::size_t>> buckets(buckets_len);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % buckets_len].push_back(i);
  std::vector<std::size_t> bucket_order(buckets_len);
  std::iota(bucket_order.begin(), bucket_order.end(), 0);
  // The largest buckets go first, while most slots are free; the stable sort keeps ties in index
  // order, so the result is repeatable.
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  TableLayout layout;
  layout.hash_key = hash_key;
  layout.displacements.assign(buckets_len, Displacement{});
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  layout.order.assign(n, kFree);
  std::vector<std::size_t> slots;
  for (std::size_t b : bucket_order) {
    const auto& members = buckets[b];
    bool placed = false;
    for (uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        bool fits = true;
        for (std::size_t i : members) {
          std::size_t s = displace(hashes[i].f1, hashes[i].f2, d1, d2) % static_cast<uint32_t>(n);
          // The second test catches two members of one bucket meeting in a slot, which order
          // cannot show because nothing is written until the whole bucket fits.
          if (layout.order[s] != kFree || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            fits = false;
            break;
          }
          slots.push_back(s);
        }
        if (!fits) continue;
        // order maps a slot to the index of its key in the input.
        for (std::size_t j = 0; j < members.size(); ++j) layout.order[slots[j]] = members[j];
        layout.displacements[b] = Displacement{d1, d2};
        placed = true;
      }
    }
    // Earlier buckets are not moved; the caller retries with another hash key.
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

Hash128 siphash13_128(uint64_t k0, uint64_t k1, std::string_view bytes) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // the 128-bit form
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t len = bytes.size();
  const std::size_t whole = len - len % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(p + i, 8));
  // The last block is added even when no bytes remain. For 10 bytes it holds the final 2, with the
  // length 10 in its top byte.
  s.compress(load_le(p + whole, len % 8) | (uint64_t{len & 0xff} << 56));
  s.v2 ^= 0xee;
  Hash128 out;
  out.h1 = s.finish_half();
  s.v1 ^= 0xdd;
  out.h2 = s.finish_half();
  return out;
}

KeyHashes key_hashes(uint64_t hash_key, std::string_view key) {
  Hash128 h = siphash13_128(0, hash_key, key);
  return KeyHashes{static_cast<uint32_t>(h.h1 >> 32), static_cast<uint32_t>(h.h1), static_cast<uint32_t>(h.h2)};
}

std::optional<std::size_t> slot_of(uint64_t hash_key, std::span<const Displacement> displacements,
                                   std::size_t table_len, std::string_view key) {
  // Also keeps the two remainders below from dividing by zero.
  if (displacements.empty() || table_len == 0) return std::nullopt;
  KeyHashes h = key_hashes(hash_key, key);
  const Displacement& d = displacements[h.g % static_cast<uint32_t>(displacements.size())];
  return displace(h.f1, h.f2, d.d1, d.d2) % static_cast<uint32_t>(table_len);
}

Result<TableLayout> find_layout(std::span<const std::string> keys, uint64_t seed) {
  // Equal keys hash alike under every hash key and would fail all attempts.
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return err("asset table: the same key twice");
  }
  if (keys.size() > UINT32_MAX) return err("asset table: too many keys");
  if (keys.empty()) return TableLayout{next_candidate(seed), {}, {}};
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (auto layout = try_layout(keys, next_candidate(seed))) return std::move(*layout);
  }
  return err("asset table: no hash key gives every key its own slot");
}

}  // namespace tavrin::page_assets
