/*
 * Names roles and states, supplies the system's clocks and randomness, and hashes ids for SeenIds.
 * Environment::system hands out one shared set of functions, and SeenIds::Hash feeds its two keys
 * and an id to siphash13.
 */
#include "kavel-core/src/pairing/record.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/crypto/primitives.hpp"

namespace kavel::pairing {

namespace {

constexpr std::array<std::string_view, 2> kRoles = {"Source", "Target"};
// Ordered by the values of PairingState: 4 gives "PayloadExchanged".
constexpr std::array<std::string_view, 7> kStates = {"Waiting",          "Confirming", "AwaitingConfirmation",
                                                     "Transferring",     "PayloadExchanged", "Completed",
                                                     "Aborted"};

// Returns nothing, so a caller could not notice a failure and would go on with unfilled bytes;
// stopping the program prevents that.
void system_random(std::span<std::uint8_t> out) {
  if (auto st = tavrin::crypto::random_bytes(out); !st) {
    std::fprintf(stderr, "pairing: no randomness from the operating system: %s\n", st.error().c_str());
    std::abort();
  }
}

// Needs b from 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Changes the state in place, and later lines use the results of earlier ones, so the order is
// part of the hash.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

}  // namespace

std::string_view role_name(PairingRole role) {
  const auto i = static_cast<std::size_t>(role);
  return i < kRoles.size() ? kRoles[i] : "Unknown";
}

std::string_view state_name(PairingState state) {
  const auto i = static_cast<std::size_t>(state);
  return i < kStates.size() ? kStates[i] : "Unknown";
}

std::shared_ptr<const Environment> Environment::system() {
  // Built once, on the first call; later calls share the same constant object.
  static const std::shared_ptr<const Environment> env = [] {
    auto e = std::make_shared<Environment>();
    e->monotonic_now = [] { return MonotonicClock::now(); };
    e->unix_now = [] {
      const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
      // A clock set before 1970 gives 0; cast directly, -1 would become the largest 64-bit value.
      return s < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(s);
    };
    e->os_random = system_random;
    e->random = system_random;
    return std::shared_ptr<const Environment>(std::move(e));
  }();
  return env;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ k1;
  const std::size_t n = data.size();
  std::size_t i = 0;
  // Reads little-endian: bytes 01 02 give 0x0201. At most 8 bytes fit, and a length of 0 touches
  // no data.
  auto load = [&](std::size_t at, std::size_t len) {
    std::uint64_t m = 0;
    for (std::size_t j = 0; j < len; ++j) m |= std::uint64_t{data[at + j]} << (8 * j);
    return m;
  };
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t m = load(i, 8);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // Holds the 0 to 7 leftover bytes in the low 56 bits and the length modulo 256 in the top byte,
  // so they cannot overlap. A 32-byte id leaves none, giving 32 << 56.
  const std::uint64_t last = load(i, n - i) | (std::uint64_t{n & 0xff} << 56);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Only picks the bucket. The set still compares whole ids, so two ids with equal hashes stay
// distinct.
std::size_t SeenIds::Hash::operator()(const Bytes32& id) const {
  return static_cast<std::size_t>(siphash13(keys[0], keys[1], id));
}

}  // namespace kavel::pairing
