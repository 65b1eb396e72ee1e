#pragma once
// The outcome of an operation that usually finishes at once but sometimes has to wait: either its
// value, ready now, or the awaitable that gives it later. Lets a caller on a thread that must not
// wait answer straight away in the common case and start a task only for the rest.
//
//   NowOrLater<Status> r = queue_text(...);
//   if (r.ready()) use(r.take_now()); else runtime.spawn(finish(r.take_later()));
//   co_await settle(std::move(r));   // or, inside a coroutine, either way
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <utility>

namespace tavrin::async {

template <class T>
class NowOrLater {
 public:
  // Implicit, so a coroutine function can stand where a NowOrLater is expected.
  NowOrLater(boost::asio::awaitable<T> later) : later_(std::move(later)) {}

  static NowOrLater now(T value) {
    NowOrLater r;
    r.now_.emplace(std::move(value));
    return r;
  }

  bool ready() const { return now_.has_value(); }
  // Only when ready().
  T take_now() { return std::move(*now_); }
  // Only when !ready().
  boost::asio::awaitable<T> take_later() { return std::move(later_); }

 private:
  NowOrLater() = default;
  std::optional<T> now_;
  boost::asio::awaitable<T> later_;
};

// Either way as one awaitable, for callers that are in a coroutine anyway.
template <class T>
boost::asio::awaitable<T> settle(NowOrLater<T> r) {
  if (r.ready()) co_return r.take_now();
  co_return co_await r.take_later();
}

}  // namespace tavrin::async
