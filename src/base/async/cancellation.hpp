#pragma once
// CancellationToken: a shared "stop" flag. Copies are clones of one token: cancelling any copy
// cancels them all. Cancellation is permanent.
#include "base/async/signal.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace tavrin::async {

class CancellationToken {
 public:
  CancellationToken() : st_(std::make_shared<State>()) {}

  // Another handle to the same token (the same as copying).
  CancellationToken clone() const { return *this; }

  // Cancels the token and wakes everything waiting on it. Safe from any thread; idempotent.
  void cancel() const {
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::lock_guard lk(st_->mu);
      if (st_->cancelled.exchange(true)) return;
      woken = st_->watchers.take();
    }
    detail::fire_all(woken);
  }

  bool is_cancelled() const { return st_->cancelled.load(std::memory_order_acquire); }

  // Completes once the token is cancelled (at once when it already is). Cancellation-safe.
  boost::asio::awaitable<void> wait() const {
    auto st = st_;
    for (;;) {
      auto sig = Signal::make();
      {
        std::lock_guard lk(st->mu);
        if (st->cancelled.load()) co_return;
        st->watchers.add(sig);
      }
      Unwatch guard{st.get(), sig};
      co_await sig->async_wait();
    }
  }

  // Two tokens are the same when they are clones of each other.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) { return a.st_ == b.st_; }

  // Low-level watching (used by select): `sig` is fired once the token is cancelled, at once when
  // it already is. Every watch() is paired with an unwatch().
  void watch(const std::shared_ptr<Signal>& sig) const {
    {
      std::lock_guard lk(st_->mu);
      if (!st_->cancelled.load()) {
        st_->watchers.add(sig);
        return;
      }
    }
    sig->fire();
  }
  void unwatch(const std::shared_ptr<Signal>& sig) const {
    std::lock_guard lk(st_->mu);
    st_->watchers.remove(sig);
  }

 private:
  struct State {
    std::mutex mu;
    std::atomic<bool> cancelled{false};
    detail::Watchers watchers;
  };
  struct Unwatch {
    State* st;
    std::shared_ptr<Signal> sig;
    ~Unwatch() {
      std::lock_guard lk(st->mu);
      st->watchers.remove(sig);
    }
  };

  std::shared_ptr<State> st_;
};

}  // namespace tavrin::async
