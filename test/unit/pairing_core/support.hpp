#pragma once
// Test helpers: an environment with a hand-moved monotonic clock, a fixed wall clock and random
// bytes taken from scripts (then from a counter, so runs repeat), and a phone that speaks to a
// session through real sealed events.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/crypto/secp256k1.hpp"
#include "base/encoding/hex.hpp"
#include "kavel-core/src/pairing/envelope.hpp"
#include "kavel-core/src/pairing/session.hpp"

namespace kavel::pairing::testing {

struct FakeWorld {
  std::mutex mu;
  MonotonicClock::time_point mono{std::chrono::hours(1000)};
  std::uint64_t unix = 1'700'000'000;
  std::deque<std::vector<std::uint8_t>> os_script;      // each entry fills one draw exactly
  std::deque<std::vector<std::uint8_t>> random_script;
  std::uint64_t counter = 1;

  void advance(MonotonicClock::duration d) {
    std::lock_guard lock(mu);
    mono += d;
  }
  void fill(std::deque<std::vector<std::uint8_t>>& script, std::span<std::uint8_t> out) {
    std::lock_guard lock(mu);
    if (!script.empty() && script.front().size() == out.size()) {
      std::copy(script.front().begin(), script.front().end(), out.begin());
      script.pop_front();
      return;
    }
    for (auto& b : out) b = static_cast<std::uint8_t>((counter++ * 0x9E3779B97F4A7C15ULL) >> 56);
  }
};

inline std::shared_ptr<const Environment> make_env(const std::shared_ptr<FakeWorld>& w) {
  auto e = std::make_shared<Environment>();
  e->monotonic_now = [w] {
    std::lock_guard lock(w->mu);
    return w->mono;
  };
  e->unix_now = [w] {
    std::lock_guard lock(w->mu);
    return w->unix;
  };
  e->os_random = [w](std::span<std::uint8_t> out) { w->fill(w->os_script, out); };
  e->random = [w](std::span<std::uint8_t> out) { w->fill(w->random_script, out); };
  return e;
}

inline std::vector<std::uint8_t> unhex(std::string_view h) { return *tavrin::encoding::hex_decode(h); }
inline Bytes32 unhex32(std::string_view h) {
  Bytes32 out{};
  auto st = tavrin::encoding::hex_decode_into(h, out);
  (void)st;
  return out;
}
inline std::string hex(std::span<const std::uint8_t> b) { return tavrin::encoding::hex_encode(b); }

inline tavrin::crypto::KeyPair key_from_hex(std::string_view h) {
  return *tavrin::crypto::KeyPair::from_secret(unhex32(h));
}

// The phone's side, made of the core's own sealing with another key.
struct Phone {
  tavrin::crypto::KeyPair keys = key_from_hex("7f3b02c9a1d6e4f85b2c7a9e0d1f3b5c7e9a0b2c4d6e8f0a1b3c5d7e9f1a2b3c");
  Bytes32 desktop{};
  std::uint64_t draws = 0;

  Event send(const PairingMessage& m, std::uint64_t unix_now = 1'700'000'000) {
    SealInputs in;
    in.unix_now = unix_now;
    in.offset_draw = ++draws;
    in.nonce.fill(static_cast<std::uint8_t>(draws));
    auto e = seal_with(keys, desktop, m, in);
    return std::move(*e);
  }
  Offer offer_for(const PairingSession& s) const { return Offer{hex(s.session_id.span()), 1}; }
};

// Re-signs an event after a change, so that only the changed field is wrong.
inline Event resign(Event e, const tavrin::crypto::KeyPair& keys) {
  Bytes32 aux{};
  return *sign_event(keys, e.created_at, e.kind, e.tags, e.content, aux);
}

}  // namespace kavel::pairing::testing
