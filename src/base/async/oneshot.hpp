#pragma once
// A one-shot completion: a Promise completed once from any thread (a worker of another library,
// for instance), and a Future awaited by one coroutine.
//
//   auto [promise, future] = oneshot<Response>();
//   worker.start(std::move(promise));          // later, on its thread: promise.set_value(resp)
//   std::optional<Response> r = co_await future.get();   // std::nullopt: the promise was dropped
#include "base/async/signal.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::async {

template <class T>
class Promise;
template <class T>
class Future;
template <class T>
std::pair<Promise<T>, Future<T>> oneshot();

namespace detail {
template <class T>
struct OneshotState {
  std::mutex mu;
  std::optional<T> value;
  bool done = false;  // a value was set, or the promise was dropped without one
  Watchers watchers;
};
}  // namespace detail

template <class T>
class Promise {
 public:
  Promise() = default;
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  Promise(Promise&& o) noexcept : st_(std::move(o.st_)) {}
  Promise& operator=(Promise&& o) noexcept {
    if (this != &o) {
      abandon();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  // A promise dropped without a value completes its future with std::nullopt.
  ~Promise() { abandon(); }

  // Completes the future. Returns false when it was already completed (the value is dropped).
  // Safe from any thread.
  bool set_value(T value) {
    if (!st_) return false;
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::lock_guard lk(st_->mu);
      if (st_->done) return false;
      st_->value.emplace(std::move(value));
      st_->done = true;
      woken = st_->watchers.take();
    }
    st_.reset();
    detail::fire_all(woken);
    return true;
  }

  explicit operator bool() const { return st_ != nullptr; }

 private:
  friend std::pair<Promise<T>, Future<T>> oneshot<T>();
  explicit Promise(std::shared_ptr<detail::OneshotState<T>> st) : st_(std::move(st)) {}
  void abandon() noexcept {
    if (!st_) return;
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::lock_guard lk(st_->mu);
      if (!st_->done) {
        st_->done = true;
        woken = st_->watchers.take();
      }
    }
    st_.reset();
    detail::fire_all(woken);
  }
  std::shared_ptr<detail::OneshotState<T>> st_;
};

template <class T>
class Future {
 public:
  Future() = default;
  Future(const Future&) = delete;
  Future& operator=(const Future&) = delete;
  Future(Future&&) noexcept = default;
  Future& operator=(Future&&) noexcept = default;

  // Waits for completion and takes the value; std::nullopt when the promise was dropped without
  // one (or the value was already taken). Cancellation-safe: a cancelled wait takes nothing.
  boost::asio::awaitable<std::optional<T>> get() {
    auto st = st_;
    if (!st) co_return std::nullopt;
    for (;;) {
      auto sig = Signal::make();
      {
        std::lock_guard lk(st->mu);
        if (st->done) co_return std::exchange(st->value, std::nullopt);
        st->watchers.add(sig);
      }
      struct Unwatch {
        detail::OneshotState<T>* st;
        std::shared_ptr<Signal> sig;
        ~Unwatch() {
          std::lock_guard lk(st->mu);
          st->watchers.remove(sig);
        }
      } unwatch{st.get(), sig};
      co_await sig->async_wait();
      co_await detail::throw_if_cancelled();
    }
  }

  // Completed (with a value or abandoned): get() would not wait.
  bool ready() const {
    if (!st_) return true;
    std::lock_guard lk(st_->mu);
    return st_->done;
  }

  // Takes the value if it is there, without waiting.
  std::optional<T> try_take() {
    if (!st_) return std::nullopt;
    std::lock_guard lk(st_->mu);
    return std::exchange(st_->value, std::nullopt);
  }

  explicit operator bool() const { return st_ != nullptr; }

  // Low-level watching (used by select): `sig` is fired on completion, at once when complete.
  void watch(const std::shared_ptr<Signal>& sig) const {
    if (st_) {
      std::lock_guard lk(st_->mu);
      if (!st_->done) {
        st_->watchers.add(sig);
        return;
      }
    }
    sig->fire();
  }
  void unwatch(const std::shared_ptr<Signal>& sig) const {
    if (!st_) return;
    std::lock_guard lk(st_->mu);
    st_->watchers.remove(sig);
  }

 private:
  friend std::pair<Promise<T>, Future<T>> oneshot<T>();
  explicit Future(std::shared_ptr<detail::OneshotState<T>> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::OneshotState<T>> st_;
};

template <class T>
std::pair<Promise<T>, Future<T>> oneshot() {
  auto st = std::make_shared<detail::OneshotState<T>>();
  return {Promise<T>(st), Future<T>(st)};
}

}  // namespace tavrin::async
