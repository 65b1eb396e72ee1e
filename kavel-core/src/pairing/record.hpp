#pragma once
// The pairing session record, its role and state, and the environment the core reads time and
// randomness from (the system's by default; tests give fake clocks and scripted random bytes).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/crypto/secp256k1.hpp"
#include "base/secret/secret.hpp"
#include "kavel-core/src/pairing/crypto.hpp"

namespace kavel::pairing {

enum class PairingRole : std::uint8_t { Source = 0, Target = 1 };

enum class PairingState : std::uint8_t {
  Waiting = 0,               // created; waiting for the phone's Offer
  Confirming = 1,            // Offer accepted, code computed; waiting for the user
  AwaitingConfirmation = 2,  // not entered on this side
  Transferring = 3,          // SasConfirm sealed; the payload may be sent
  PayloadExchanged = 4,      // Payload sealed; waiting for the phone's Complete
  Completed = 5,             // terminal
  Aborted = 6,               // terminal
};

// "Source", "Target"; "Waiting", "Confirming", ... exactly as the enumerators are written.
std::string_view role_name(PairingRole role);
std::string_view state_name(PairingState state);

using MonotonicClock = std::chrono::steady_clock;

// Where the core takes time and randomness from. The random functions must fill the whole span
// or not return (the system's stop the program when the operating system gives no randomness).
struct Environment {
  std::function<MonotonicClock::time_point()> monotonic_now;
  std::function<std::uint64_t()> unix_now;                  // system clock, Unix seconds
  std::function<void(std::span<std::uint8_t>)> os_random;   // session key, hash keys
  std::function<void(std::span<std::uint8_t>)> random;      // secret, nonces, auxiliary data, offsets

  // Steady clock, system clock, and OpenSSL's generator (seeded from the operating system).
  static std::shared_ptr<const Environment> system();
};

// The ids of accepted events: a hash set whose hash is SipHash-1-3 under random keys.
class SeenIds {
 public:
  explicit SeenIds(std::array<std::uint64_t, 2> keys) : set_(8, Hash{keys}) {}
  bool contains(const Bytes32& id) const { return set_.count(id) != 0; }
  void insert(const Bytes32& id) { set_.insert(id); }
  bool empty() const { return set_.empty(); }
  std::size_t size() const { return set_.size(); }

 private:
  struct Hash {
    std::array<std::uint64_t, 2> keys;
    std::size_t operator()(const Bytes32& id) const;
  };
  std::unordered_set<Bytes32, Hash> set_;
};

// SipHash-1-3 with a 128-bit key (k0, k1) over data.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);

inline constexpr std::chrono::seconds kSessionLifetime{120};

// One pairing attempt. Move-only; the secret, the session id, the SAS key and the key pair's
// secret are overwritten with zeros when the session is destroyed (their buffers wipe
// themselves). Created only by new_source_session (session.hpp).
struct PairingSession {
  PairingRole role = PairingRole::Source;
  PairingState state = PairingState::Waiting;
  tavrin::crypto::KeyPair keys;
  tavrin::Secret32 secret;
  tavrin::Secret32 session_id;
  std::vector<std::string> relays;
  std::optional<Bytes32> peer;
  std::optional<std::uint32_t> sas_code;
  std::optional<tavrin::Secret32> sas_key;
  MonotonicClock::time_point started;
  MonotonicClock::duration lifetime = kSessionLifetime;
  SeenIds seen_ids;
  std::shared_ptr<const Environment> env;

  PairingSession(tavrin::crypto::KeyPair k, SeenIds seen, std::shared_ptr<const Environment> e)
      : keys(std::move(k)), seen_ids(std::move(seen)), env(std::move(e)) {}
  PairingSession(const PairingSession&) = delete;
  PairingSession& operator=(const PairingSession&) = delete;
  PairingSession(PairingSession&&) = default;
  PairingSession& operator=(PairingSession&&) = default;

  const Bytes32& public_key() const { return keys.public_key(); }
  std::string public_key_hex() const { return keys.public_key_hex(); }
};

}  // namespace kavel::pairing
