#pragma once
// The application-wide state of phone pairing: the current pairing session, the generation
// counter by which a superseded or cancelled session task knows it is stale, the lock that runs
// pairing starts one at a time in arrival order, the running session task's token and outgoing
// queue, and the prepared credentials.
//
// Locks: `session` and `op_lock` are asynchronous (held across waits, first come first served);
// the others are plain locks held for a few statements, never two at once and never across a
// wait. A plain lock whose holder failed inside makes every later use fail with
// "poisoned lock: another task failed inside" (reset() alone ignores that mark).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/async/async_mutex.hpp"
#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/async/poison_mutex.hpp"
#include "base/common/result.hpp"
#include "base/secret/secret.hpp"
#include "kavel-core/src/pairing/record.hpp"

namespace tavrin::pairing {

// Capacity of the queue of relay frames to the session task.
inline constexpr std::size_t kOutgoingCapacity = 16;

using SessionSlot = async::AsyncMutex<std::optional<kavel::pairing::PairingSession>>;
using Generation = std::atomic<std::uint64_t>;

class PairingHandle {
 public:
  PairingHandle() = default;
  PairingHandle(const PairingHandle&) = delete;
  PairingHandle& operator=(const PairingHandle&) = delete;

  // The current session; the running session task holds a second reference.
  const std::shared_ptr<SessionSlot>& session() const { return session_; }
  // 0 at start-up, raised by one by every start and every cancellation; read without a lock.
  const std::shared_ptr<Generation>& generation() const { return generation_; }
  // Held by a pairing start from its first step until it returns; nothing else takes it.
  async::AsyncMutex<>& op_lock() { return op_lock_; }
  // The running session task's token.
  async::PoisonMutex<std::optional<async::CancellationToken>>& cancel() { return cancel_; }
  // The sending end of the running session task's queue of relay frames.
  async::PoisonMutex<std::optional<async::Sender<std::string>>>& outgoing() { return outgoing_; }
  // The credentials text prepared by the start, taken out by the confirmation. Wiped whenever it
  // is dropped or replaced (SecretString clears its whole buffer).
  async::PoisonMutex<std::optional<SecretString>>& payload() { return payload_; }
  // The poison mark of the lock that serialises next_generation.
  async::PoisonMutex<>& generation_lock() { return *generation_lock_; }

  // Raises the generation by one and returns the new value (the first call gives 1).
  Result<std::uint64_t> next_generation();

  // Empties, in this order and whatever their poison marks: the token (dropped, not cancelled),
  // the sending end (the queue closes once no copy is left) and the payload (wiped). Never fails.
  void reset();

 private:
  std::shared_ptr<SessionSlot> session_ = std::make_shared<SessionSlot>();
  std::shared_ptr<Generation> generation_ = std::make_shared<Generation>(0);
  std::shared_ptr<async::PoisonMutex<>> generation_lock_ = std::make_shared<async::PoisonMutex<>>();
  async::AsyncMutex<> op_lock_;
  async::PoisonMutex<std::optional<async::CancellationToken>> cancel_;
  async::PoisonMutex<std::optional<async::Sender<std::string>>> outgoing_;
  async::PoisonMutex<std::optional<SecretString>> payload_;
};

}  // namespace tavrin::pairing
