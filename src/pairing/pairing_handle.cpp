/*
 * Advances the generation counter and empties the slots that belong to one pairing; the session
 * and the counter itself survive a reset.
 */
#include "pairing/pairing_handle.hpp"

#include <utility>

namespace tavrin::pairing {

Result<std::uint64_t> PairingHandle::next_generation() {
  auto held = generation_lock_->lock();
  if (!held) return std::move(held).take_error();
  return generation_->fetch_add(1, std::memory_order_acq_rel) + 1;
}

void PairingHandle::reset() {
  {
    // Declared before the guard, so the old value is destroyed after the lock is released; same
    // below.
    std::optional<async::CancellationToken> old;
    auto g = cancel_.lock_ignoring_poison();
    old.swap(*g);
  }
  {
    std::optional<async::Sender<std::string>> old;
    auto g = outgoing_.lock_ignoring_poison();
    old.swap(*g);
  }
  {
    std::optional<SecretString> old;
    auto g = payload_.lock_ignoring_poison();
    old.swap(*g);
  }
}

}  // namespace tavrin::pairing
