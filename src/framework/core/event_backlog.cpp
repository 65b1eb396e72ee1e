/*
 * Keeps two totals under one mutex, raised on emission and lowered on delivery, and wakes the
 * waiting sources once both are below their limits.
 */
#include "framework/core/event_backlog.hpp"

#include <vector>

namespace tavrin::fw {

bool EventBacklog::has_room() const {
  std::lock_guard lk(mu_);
  return room();
}

bool EventBacklog::has_room_beside(std::size_t events, std::size_t bytes) const {
  std::lock_guard lk(mu_);
  return room(events, bytes);
}

std::size_t EventBacklog::undelivered() const {
  std::lock_guard lk(mu_);
  return events_;
}

std::size_t EventBacklog::undelivered_bytes() const {
  std::lock_guard lk(mu_);
  return bytes_;
}

void EventBacklog::added(std::size_t events, std::size_t bytes) {
  std::lock_guard lk(mu_);
  events_ += events;
  bytes_ += bytes;
}

void EventBacklog::delivered(std::size_t events, std::size_t bytes) {
  std::vector<std::shared_ptr<async::Signal>> woken;
  {
    std::lock_guard lk(mu_);
    // Clamped at zero, since an unsigned total would otherwise wrap to a huge value and look full.
    events_ -= events < events_ ? events : events_;
    bytes_ -= bytes < bytes_ ? bytes : bytes_;
    if (room()) woken = watchers_.take();
  }
  // Fired after the lock is released, so that whatever a signal sets off can take mu_ again.
  async::detail::fire_all(woken);
}

// The check and the registration share one lock, so a delivery cannot slip between them and leave
// the signal waiting.
void EventBacklog::watch(const std::shared_ptr<async::Signal>& sig) const {
  {
    std::lock_guard lk(mu_);
    if (!room()) {
      watchers_.add(sig);
      return;
    }
  }
  sig->fire();
}

void EventBacklog::unwatch(const std::shared_ptr<async::Signal>& sig) const {
  std::lock_guard lk(mu_);
  watchers_.remove(sig);
}

}  // namespace tavrin::fw
