#pragma once
// AsyncMutex<T>: an asynchronous lock over a value, held across waits. Waiters are served strictly
// in the order in which they asked: unlocking hands the lock to the longest waiter directly, so a
// newcomer never overtakes a waiter.
//
//   AsyncMutex<> op_lock;                       // a lock over nothing
//   auto held = co_await op_lock.lock();        // ... held across many waits ...
//
//   AsyncMutex<std::optional<Session>> session;
//   auto s = co_await session.lock();  if (*s) (*s)->...;
//
// The mutex must outlive its guards and waiters (keep it in a shared_ptr when tasks share it).
// A cancelled lock() (the losing side of a timeout race) leaves the queue without taking the lock.
#include "base/async/signal.hpp"

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace tavrin::async {

template <class T = std::monostate>
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }

    T& operator*() const { return m_->value_; }
    T* operator->() const { return &m_->value_; }
    bool owns_lock() const { return m_ != nullptr; }

    // Releases the lock early (the guard is empty afterwards).
    void unlock() {
      if (auto* m = std::exchange(m_, nullptr)) m->release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    AsyncMutex* m_;
  };

  AsyncMutex() = default;
  explicit AsyncMutex(T value) : value_(std::move(value)) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits for the lock, first come first served.
  boost::asio::awaitable<Guard> lock() {
    std::shared_ptr<Signal> sig;
    {
      std::lock_guard lk(mu_);
      if (!locked_) {
        locked_ = true;
        co_return Guard(this);
      }
      sig = Signal::make();
      waiters_.push_back(sig);
    }
    try {
      co_await sig->async_wait();
    } catch (...) {
      // Cancelled before the hand-over: fire() on this signal now fails, so release() skips it.
      std::lock_guard lk(mu_);
      std::erase(waiters_, sig);
      throw;
    }
    co_return Guard(this);  // handed over by release()
  }

  // A place in the queue taken now, from plain code, for a caller whose order is fixed outside a
  // coroutine (a request handled on the main thread); wait() later yields the guard in that order.
  // A ticket dropped without being waited on gives its place up (and passes the lock on if it
  // had already come to it).
  class Ticket {
   public:
    Ticket(Ticket&& o) noexcept : m_(std::exchange(o.m_, nullptr)), sig_(std::move(o.sig_)) {}
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() {
      if (auto* m = std::exchange(m_, nullptr)) m->leave(sig_);
    }

    // Waits for the turn. Once only.
    boost::asio::awaitable<Guard> wait() {
      AsyncMutex* m = std::exchange(m_, nullptr);
      std::shared_ptr<Signal> sig = std::move(sig_);
      if (sig) {
        try {
          co_await sig->async_wait();
        } catch (...) {
          m->leave(sig);
          throw;
        }
      }
      co_return m->adopt();
    }

   private:
    friend class AsyncMutex;
    Ticket(AsyncMutex* m, std::shared_ptr<Signal> sig) : m_(m), sig_(std::move(sig)) {}
    AsyncMutex* m_;
    std::shared_ptr<Signal> sig_;  // null: the lock was free and is already held for the ticket
  };

  Ticket enqueue() {
    std::lock_guard lk(mu_);
    if (!locked_) {
      locked_ = true;
      return Ticket(this, nullptr);
    }
    auto sig = Signal::make();
    waiters_.push_back(sig);
    return Ticket(this, std::move(sig));
  }

  std::optional<Guard> try_lock() {
    std::lock_guard lk(mu_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return Guard(this);
  }

  bool is_locked() const {
    std::lock_guard lk(mu_);
    return locked_;
  }
  // How many lock() calls are queued behind the holder.
  std::size_t waiting() const {
    std::lock_guard lk(mu_);
    return waiters_.size();
  }

 private:
  void release() {
    std::lock_guard lk(mu_);
    while (!waiters_.empty()) {
      auto next = std::move(waiters_.front());
      waiters_.pop_front();
      if (next->fire()) return;  // the lock now belongs to that waiter
    }
    locked_ = false;
  }

  Guard adopt() { return Guard(this); }

  // A ticket gives its place up: out of the queue, or, when the lock had already come to it (or
  // was held for it from the start), the lock is passed on.
  void leave(const std::shared_ptr<Signal>& sig) {
    if (sig) {
      {
        std::lock_guard lk(mu_);
        std::erase(waiters_, sig);
      }
      sig->abandon();
      if (!sig->fired()) return;
    }
    release();
  }

  mutable std::mutex mu_;
  bool locked_ = false;
  std::deque<std::shared_ptr<Signal>> waiters_;
  T value_{};
};

}  // namespace tavrin::async
