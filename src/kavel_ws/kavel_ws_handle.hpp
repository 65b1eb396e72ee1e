#pragma once
// The state of the community-chat connection: at most one at a time, addressed by the three chat
// commands. Created once at start-up and kept for the life of the process.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/async/poison_mutex.hpp"

namespace tavrin::kavel_ws {

// The sending end of the current connection's outgoing queue. A send that finds the queue full
// is parked in it (async::Sender::send_or_park): parked texts enter in the order of the calls, and
// every later send goes behind them.
using Outgoing = async::Sender<std::string>;

class KavelWsHandle {
 public:
  using Generation = std::atomic<std::uint64_t>;

  // Advanced by every connect and disconnect before the old connection is cancelled; a connection
  // task's events reach the page only while it still equals the task's own number.
  const std::shared_ptr<Generation>& generation() const { return generation_; }
  // A clone of the current connection task's cancellation token.
  async::PoisonMutex<std::optional<async::CancellationToken>>& cancel() { return cancel_; }
  // The current task's outgoing queue; "connected" while it holds one.
  async::PoisonMutex<std::optional<Outgoing>>& outgoing() { return outgoing_; }

  // Closes the stored sender's queue for every sender and drops it: sends still waiting for room
  // in it fail with "community chat send channel closed" at once, whatever the old connection is
  // doing. Works on a poisoned lock too; never fails.
  void reset() {
    std::optional<Outgoing> old;
    {
      auto g = outgoing_.lock_ignoring_poison();
      old.swap(*g);
    }
    if (old) old->close();
  }

 private:
  std::shared_ptr<Generation> generation_ = std::make_shared<Generation>(0);
  async::PoisonMutex<std::optional<async::CancellationToken>> cancel_;
  async::PoisonMutex<std::optional<Outgoing>> outgoing_;
};

}  // namespace tavrin::kavel_ws
