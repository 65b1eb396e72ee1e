#pragma once
// select: waits until one of several sources is ready and says which.
//
// A source is something whose readiness can be looked at and waited for without taking anything
// from it: "token cancelled?", "item queued?", "deadline passed?", "completion there?". select
// never starts or cancels an operation on the caller's behalf, so nothing can be lost by it; the
// caller takes from the chosen source afterwards (try_recv() on a chosen queue always yields its
// item, or `closed`, because the caller is its only receiver).
//
// Every look at the sources begins at a position drawn by the StartPicker (uniformly random by
// default) and goes on in the fixed cyclic order of the arguments; the first ready source wins.
// When none is ready, select waits until one may have become ready and looks again (with a fresh
// draw). A disabled source (a closed and empty queue watched with on_item) is left out; when every
// source is disabled select returns select_none at once.
//
//   StartPicker pick;                                   // StartPicker::fixed(k) in tests
//   switch (co_await select(pick, on_cancel(token), on_deadline(end), on_item(outgoing),
//                           on_recv(frames))) { case 0: ... }
//
// A Beast WebSocket read must not be a select source (cancelling a pending read breaks the
// stream): keep one read outstanding in a reader coroutine that sends frames into a channel, and
// select on the channel.
//
// Source concept (for sources of one's own):
//   Readiness poll();
//   void watch(const std::shared_ptr<Signal>& sig, const boost::asio::any_io_executor& ex);
//       // fire `sig` when the source may have become ready (at once if it is ready now)
//   void unwatch(const std::shared_ptr<Signal>& sig);
#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/async/oneshot.hpp"
#include "base/async/runtime.hpp"
#include "base/async/signal.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

namespace tavrin::async {

enum class Readiness { pending, ready, disabled };

inline constexpr std::size_t select_none = std::numeric_limits<std::size_t>::max();

// Draws the position where a look at the sources begins.
class StartPicker {
 public:
  // Uniformly random, from a per-thread generator seeded from the operating system.
  StartPicker();
  // `pick(n)` gives the start for n sources; its result is taken modulo n.
  explicit StartPicker(std::function<std::size_t(std::size_t)> pick) : pick_(std::move(pick)) {}
  // Always begins at `start`.
  static StartPicker fixed(std::size_t start) {
    return StartPicker([start](std::size_t) { return start; });
  }

  std::size_t operator()(std::size_t n) const { return n ? pick_(n) % n : 0; }

 private:
  std::function<std::size_t(std::size_t)> pick_;
};

// Ready once the token is cancelled.
class CancelSource {
 public:
  explicit CancelSource(CancellationToken t) : token_(std::move(t)) {}
  Readiness poll() const { return token_.is_cancelled() ? Readiness::ready : Readiness::pending; }
  void watch(const std::shared_ptr<Signal>& sig, const boost::asio::any_io_executor&) const { token_.watch(sig); }
  void unwatch(const std::shared_ptr<Signal>& sig) const { token_.unwatch(sig); }

 private:
  CancellationToken token_;
};

// Ready while an item is queued. With `closed_counts`, also ready once the queue is closed and
// empty (the caller then sees `closed` from try_recv); without, such a queue is disabled.
template <class T>
class ReceiveSource {
 public:
  ReceiveSource(const Receiver<T>& rx, bool closed_counts) : rx_(&rx), closed_counts_(closed_counts) {}
  Readiness poll() const {
    if (rx_->has_item()) return Readiness::ready;
    if (rx_->finished()) return closed_counts_ ? Readiness::ready : Readiness::disabled;
    return Readiness::pending;
  }
  void watch(const std::shared_ptr<Signal>& sig, const boost::asio::any_io_executor&) const { rx_->watch(sig); }
  void unwatch(const std::shared_ptr<Signal>& sig) const { rx_->unwatch(sig); }

 private:
  const Receiver<T>* rx_;
  bool closed_counts_;
};

// Ready once the monotonic clock has reached the deadline.
class DeadlineSource {
 public:
  explicit DeadlineSource(Clock::time_point at) : at_(at) {}
  Readiness poll() const { return Clock::now() >= at_ ? Readiness::ready : Readiness::pending; }
  void watch(const std::shared_ptr<Signal>& sig, const boost::asio::any_io_executor& ex) {
    timer_ = std::make_shared<boost::asio::steady_timer>(ex, at_);
    timer_->async_wait([sig](boost::system::error_code ec) {
      if (!ec) sig->fire();
    });
  }
  void unwatch(const std::shared_ptr<Signal>&) {
    if (timer_) timer_->cancel();
    timer_.reset();
  }

 private:
  Clock::time_point at_;
  std::shared_ptr<boost::asio::steady_timer> timer_;
};

// Ready once the completion is there (with a value or abandoned).
template <class T>
class FutureSource {
 public:
  explicit FutureSource(const Future<T>& f) : f_(&f) {}
  Readiness poll() const { return f_->ready() ? Readiness::ready : Readiness::pending; }
  void watch(const std::shared_ptr<Signal>& sig, const boost::asio::any_io_executor&) const { f_->watch(sig); }
  void unwatch(const std::shared_ptr<Signal>& sig) const { f_->unwatch(sig); }

 private:
  const Future<T>* f_;
};

// A source looked at only while a gate is open: pending (and watching the gate alone) while the
// gate is not ready, the source itself once it is. The gate is any source whose readiness says
// "open"; a task uses it to stop taking from a queue while it has no room to put what it takes.
template <class Gate, class Source>
class GatedSource {
 public:
  GatedSource(Gate gate, Source source) : gate_(std::move(gate)), source_(std::move(source)) {}
  Readiness poll() const { return gate_.poll() == Readiness::ready ? source_.poll() : Readiness::pending; }
  void watch(const std::shared_ptr<Signal>& sig, const boost::asio::any_io_executor& ex) {
    if (gate_.poll() == Readiness::ready) {
      source_.watch(sig, ex);
      source_watched_ = true;
    } else {
      gate_.watch(sig, ex);  // fires at once should the gate have opened meanwhile
      source_watched_ = false;
    }
  }
  void unwatch(const std::shared_ptr<Signal>& sig) {
    if (source_watched_) {
      source_.unwatch(sig);
    } else {
      gate_.unwatch(sig);
    }
  }

 private:
  Gate gate_;
  Source source_;
  bool source_watched_ = false;
};

template <class Gate, class Source>
GatedSource<Gate, Source> when(Gate gate, Source source) {
  return GatedSource<Gate, Source>(std::move(gate), std::move(source));
}

inline CancelSource on_cancel(const CancellationToken& t) { return CancelSource(t); }
// An item is queued, or the queue is closed and empty (a closed queue is an outcome).
template <class T>
ReceiveSource<T> on_recv(const Receiver<T>& rx) {
  return ReceiveSource<T>(rx, true);
}
// An item is queued (a closed and empty queue drops out of the select).
template <class T>
ReceiveSource<T> on_item(const Receiver<T>& rx) {
  return ReceiveSource<T>(rx, false);
}
inline DeadlineSource on_deadline(Clock::time_point at) { return DeadlineSource(at); }
template <class T>
FutureSource<T> on_ready(const Future<T>& f) {
  return FutureSource<T>(f);
}

namespace detail {
template <class Tuple, std::size_t... Is>
Readiness poll_at(Tuple& t, std::size_t i, std::index_sequence<Is...>) {
  Readiness r = Readiness::disabled;
  ((i == Is ? (r = std::get<Is>(t).poll(), true) : false) || ...);
  return r;
}
}  // namespace detail

// Waits until one source is ready and returns its position among the arguments (0-based), or
// select_none when every source is disabled. Cancellation-safe: it takes nothing.
template <class... Sources>
awaitable<std::size_t> select(StartPicker picker, Sources... sources) {
  constexpr std::size_t n = sizeof...(Sources);
  static_assert(n > 0, "select needs at least one source");
  boost::asio::any_io_executor ex = co_await boost::asio::this_coro::executor;
  std::tuple<Sources...> srcs(std::move(sources)...);
  constexpr auto seq = std::index_sequence_for<Sources...>{};
  for (;;) {
    std::array<Readiness, n> state{};
    const std::size_t start = picker(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (start + k) % n;
      state[i] = detail::poll_at(srcs, i, seq);
      if (state[i] == Readiness::ready) co_return i;
    }
    std::array<bool, n> watched{};
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) any = any || state[i] != Readiness::disabled;
    if (!any) co_return select_none;

    auto sig = Signal::make();
    auto watch_all = [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      ((state[Is] != Readiness::disabled ? (std::get<Is>(srcs).watch(sig, ex), watched[Is] = true) : false), ...);
    };
    auto unwatch_all = [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      ((watched[Is] ? (std::get<Is>(srcs).unwatch(sig), true) : false), ...);
    };
    watch_all(seq);
    try {
      co_await sig->async_wait();
    } catch (...) {
      unwatch_all(seq);
      throw;
    }
    unwatch_all(seq);
  }
}

}  // namespace tavrin::async
