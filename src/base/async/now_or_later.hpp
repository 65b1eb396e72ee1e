#pragma once
// The outcome of an operation that usually finishes at once but sometimes has to wait: either its
// value, ready now, or what gives it later: an awaitable, or a Deferred that a callback completes
// (for a wait that needs no coroutine of its own, such as a value parked in a full queue). Lets a
// caller on a thread that must not wait answer straight away in the common case and start a task
// only for the rest.
//
//   NowOrLater<Status> r = queue_text(...);
//   if (r.ready()) use(r.take_now());
//   else if (r.deferred()) r.take_deferred().then([](Status s) { use(s); });
//   else runtime.spawn(finish(r.take_later()));
//   co_await settle(std::move(r));   // or, inside a coroutine, any way
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/async/oneshot.hpp"

namespace tavrin::async {

template <class T>
class Deferred;
template <class T>
class Resolver;
template <class T>
std::pair<Resolver<T>, Deferred<T>> deferred();

namespace detail {
template <class T>
struct DeferredState {
  std::mutex mu;
  std::optional<T> value;
  std::function<void(T)> then;
  bool done = false;  // the value has gone to `then`
};
}  // namespace detail

// The completing side of a Deferred: copyable, callable from any thread; the first value counts.
template <class T>
class Resolver {
 public:
  void operator()(T value) const {
    std::function<void(T)> then;
    {
      std::lock_guard lk(st_->mu);
      if (st_->done || st_->value) return;
      if (!st_->then) {
        st_->value.emplace(std::move(value));
        return;
      }
      st_->done = true;
      then = std::move(st_->then);
    }
    then(std::move(value));
  }

 private:
  template <class U>
  friend std::pair<Resolver<U>, Deferred<U>> deferred();
  explicit Resolver(std::shared_ptr<detail::DeferredState<T>> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::DeferredState<T>> st_;
};

// A value that a Resolver gives later. `then` runs the continuation once the value is there: on
// the resolving thread, or at once when it already came. A Resolver dropped without a value never
// runs it.
template <class T>
class Deferred {
 public:
  Deferred() = default;

  void then(std::function<void(T)> f) {
    std::optional<T> value;
    {
      std::lock_guard lk(st_->mu);
      if (st_->done) return;
      if (!st_->value) {
        st_->then = std::move(f);
        return;
      }
      st_->done = true;
      value = std::move(st_->value);
    }
    f(std::move(*value));
  }

  // A Deferred of what `f` makes of this one's value.
  template <class F>
  auto map(F f) && {
    using U = std::invoke_result_t<F&, T>;
    auto [resolve, out] = deferred<U>();
    then([resolve, f = std::move(f)](T value) mutable { resolve(f(std::move(value))); });
    return std::move(out);
  }

  // The value, awaited by a coroutine; std::nullopt when the Resolver was dropped without one.
  boost::asio::awaitable<std::optional<T>> get() {
    auto [promise, future] = oneshot<T>();
    auto shared = std::make_shared<Promise<T>>(std::move(promise));
    then([shared](T value) { shared->set_value(std::move(value)); });
    // The continuation now holds the promise alone: a Resolver dropped without a value drops it.
    shared.reset();
    co_return co_await future.get();
  }

  explicit operator bool() const { return st_ != nullptr; }

 private:
  template <class U>
  friend std::pair<Resolver<U>, Deferred<U>> deferred();
  explicit Deferred(std::shared_ptr<detail::DeferredState<T>> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::DeferredState<T>> st_;
};

template <class T>
std::pair<Resolver<T>, Deferred<T>> deferred() {
  auto st = std::make_shared<detail::DeferredState<T>>();
  return {Resolver<T>(st), Deferred<T>(st)};
}

template <class T>
class NowOrLater {
 public:
  // Implicit, so a coroutine function can stand where a NowOrLater is expected.
  NowOrLater(boost::asio::awaitable<T> later) : later_(std::move(later)) {}
  NowOrLater(Deferred<T> d) : deferred_(std::move(d)) {}

  static NowOrLater now(T value) {
    NowOrLater r;
    r.now_.emplace(std::move(value));
    return r;
  }

  bool ready() const { return now_.has_value(); }
  bool deferred() const { return !now_ && static_cast<bool>(deferred_); }
  // Only when ready().
  T take_now() { return std::move(*now_); }
  // Only when deferred().
  Deferred<T> take_deferred() { return std::move(deferred_); }
  // Only when neither ready() nor deferred(): the awaitable.
  boost::asio::awaitable<T> take_later() { return std::move(later_); }

 private:
  NowOrLater() = default;
  std::optional<T> now_;
  Deferred<T> deferred_;
  boost::asio::awaitable<T> later_;
};

// Either way as one awaitable, for callers that are in a coroutine anyway. A deferred value whose
// Resolver was dropped without one ends the coroutine as a cancellation would (operation_aborted).
template <class T>
boost::asio::awaitable<T> settle(NowOrLater<T> r) {
  if (r.ready()) co_return r.take_now();
  if (r.deferred()) {
    std::optional<T> v = co_await r.take_deferred().get();
    if (!v) throw boost::system::system_error(boost::asio::error::operation_aborted);
    co_return std::move(*v);
  }
  co_return co_await r.take_later();
}

}  // namespace tavrin::async
