#pragma once
// A bounded multi-sender, single-receiver queue.
//
//   auto [tx, rx] = channel<std::string>(64);
//
// - The capacity is fixed at creation (at least 1). `send` waits while the queue is full.
// - Senders are copyable; every copy counts. When the last sender is gone the queue closes for the
//   receiver: what is already queued is still received, then `recv` yields std::nullopt.
// - When the receiver is gone the queue closes for the senders: what was queued is discarded, and
//   every send (also one waiting on a full queue) fails.
// - Any sender can also close the queue for every sender (`close`): sends fail from then on, also
//   those already waiting, while the receiver still takes what was queued before.
// - Every operation is thread-safe; senders and the receiver may live on different executors or on
//   plain threads (`send_blocking`).
// - Waits are cancellation-safe: a cancelled `recv` takes nothing and a cancelled `send` queues
//   nothing.
// - A send that must not wait in a coroutine can be parked instead (`send_or_park`): it is queued
//   behind the sends parked before it as the receiver takes items, and its callback says when.
#include "base/async/signal.hpp"

#include <boost/asio/awaitable.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrin::async {

enum class TrySend { sent, full, closed };
// What send_or_park did with a value: queued it, parked it (its callback will say when it is
// queued), or dropped it because the queue is closed for senders.
enum class Offer { sent, parked, closed };
enum class TryRecvStatus { item, empty, closed };

template <class T>
struct TryRecv {
  TryRecvStatus status;
  std::optional<T> item;  // set exactly when status == item
};

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

namespace detail {

// The callbacks of parked sends, called once the channel's mutex is released.
using ParkedDone = std::vector<std::function<void(bool)>>;

inline void call_all(ParkedDone& done, bool queued) {
  for (auto& d : done) d(queued);
}

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t c) : capacity(c) {}

  struct Parked {
    T value;
    std::function<void(bool)> done;
  };

  std::mutex mu;
  std::deque<T> queue;
  // Sends that found the queue full, in order. While any is parked the queue stays full: every
  // slot a take frees goes to the first of them.
  std::deque<Parked> parked;
  const std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
  bool closed_to_senders = false;
  bool accepting() const { return receiver_alive && !closed_to_senders; }
  // A new value may go straight in: there is room, and no parked send is ahead of it.
  bool room() const { return queue.size() < capacity && parked.empty(); }
  // No sender is left and nothing will come any more.
  bool ended() const { return senders == 0 && parked.empty(); }
  Watchers recv_watchers;  // woken by a new item and by the last sender leaving
  Watchers send_watchers;  // woken by a freed slot and by the receiver leaving
  std::condition_variable space_cv;
  std::size_t blocking_senders = 0;

  // Called with `mu` held after slots were freed or the receiver left: parked sends take the
  // freed slots first (their callbacks go to `done`).
  std::vector<std::shared_ptr<Signal>> senders_may_go(ParkedDone& done) {
    while (queue.size() < capacity && !parked.empty()) {
      queue.push_back(std::move(parked.front().value));
      done.push_back(std::move(parked.front().done));
      parked.pop_front();
    }
    if (blocking_senders) space_cv.notify_all();
    return send_watchers.take();
  }
  // Called with `mu` held once the queue no longer takes sends.
  void fail_parked(ParkedDone& done) {
    for (auto& p : parked) done.push_back(std::move(p.done));
    parked.clear();
  }
};

struct WatchGuard {
  std::mutex* mu;
  Watchers* list;
  std::shared_ptr<Signal> sig;
  ~WatchGuard() {
    std::lock_guard lk(*mu);
    list->remove(sig);
  }
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;  // an empty sender: every send fails as closed
  Sender(const Sender& o) : st_(o.st_) {
    if (st_) {
      std::lock_guard lk(st_->mu);
      ++st_->senders;
    }
  }
  Sender(Sender&& o) noexcept : st_(std::move(o.st_)) {}
  Sender& operator=(const Sender& o) {
    if (this != &o) {
      Sender copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      reset();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  ~Sender() { reset(); }

  // Drops this sender. When it was the last one, the queue closes for the receiver.
  void reset() noexcept {
    if (!st_) return;
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::lock_guard lk(st_->mu);
      if (--st_->senders == 0 && st_->parked.empty()) woken = st_->recv_watchers.take();
    }
    st_.reset();
    detail::fire_all(woken);
  }

  // Queues `value`, waiting while the queue is full. Returns false (and drops the value) when the
  // receiver is gone, also when it goes away during the wait.
  boost::asio::awaitable<bool> send(T value) const {
    auto st = st_;
    if (!st) co_return false;
    for (;;) {
      auto sig = Signal::make();
      {
        std::unique_lock lk(st->mu);
        if (!st->accepting()) co_return false;
        if (st->room()) {
          st->queue.push_back(std::move(value));
          auto woken = st->recv_watchers.take();
          lk.unlock();
          detail::fire_all(woken);
          co_return true;
        }
        st->send_watchers.add(sig);
      }
      {
        detail::WatchGuard guard{&st->mu, &st->send_watchers, sig};
        co_await sig->async_wait();
      }
      co_await detail::throw_if_cancelled();
    }
  }

  // Queues `value` without waiting. On `full` or `closed` the value is dropped.
  TrySend try_send(T value) const {
    if (!st_) return TrySend::closed;
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::lock_guard lk(st_->mu);
      if (!st_->accepting()) return TrySend::closed;
      if (!st_->room()) return TrySend::full;
      st_->queue.push_back(std::move(value));
      woken = st_->recv_watchers.take();
    }
    detail::fire_all(woken);
    return TrySend::sent;
  }

  // Queues `value` at once when there is room (and no parked send is ahead of it): `sent`, and
  // `done` is not called. When the queue is full, parks it instead: `parked`, and `done(true)` is
  // called once the value is in the queue (on the thread of the take that made room), or
  // `done(false)` once the queue no longer takes sends (receiver gone, close()), the value then
  // dropped. `closed`: dropped at once, `done` not called. Parked values enter the queue in the
  // order they were parked, before any later send; a parked value counts as a sender until it is
  // in.
  Offer send_or_park(T value, std::function<void(bool)> done) const {
    if (!st_) return Offer::closed;
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::lock_guard lk(st_->mu);
      if (!st_->accepting()) return Offer::closed;
      if (!st_->room()) {
        st_->parked.push_back({std::move(value), std::move(done)});
        return Offer::parked;
      }
      st_->queue.push_back(std::move(value));
      woken = st_->recv_watchers.take();
    }
    detail::fire_all(woken);
    return Offer::sent;
  }

  // Like send(), blocking the calling thread. For plain threads only (never a runtime worker).
  bool send_blocking(T value) const {
    if (!st_) return false;
    std::vector<std::shared_ptr<Signal>> woken;
    {
      std::unique_lock lk(st_->mu);
      ++st_->blocking_senders;
      st_->space_cv.wait(lk, [&] { return !st_->accepting() || st_->room(); });
      --st_->blocking_senders;
      if (!st_->accepting()) return false;
      st_->queue.push_back(std::move(value));
      woken = st_->recv_watchers.take();
    }
    detail::fire_all(woken);
    return true;
  }

  // Closes the queue for every sender: this and later sends fail, and so do sends waiting for room
  // now. The receiver still takes what is queued. Idempotent.
  void close() const {
    if (!st_) return;
    std::vector<std::shared_ptr<Signal>> woken;
    detail::ParkedDone done;
    {
      std::lock_guard lk(st_->mu);
      if (st_->closed_to_senders) return;
      st_->closed_to_senders = true;
      st_->fail_parked(done);
      woken = st_->senders_may_go(done);
      if (st_->senders == 0) {
        auto more = st_->recv_watchers.take();  // the parked sends were all that was left
        woken.insert(woken.end(), more.begin(), more.end());
      }
    }
    detail::call_all(done, false);
    detail::fire_all(woken);
  }

  // True once the receiver is gone or a sender closed the queue (or for an empty sender).
  bool is_closed() const {
    if (!st_) return true;
    std::lock_guard lk(st_->mu);
    return !st_->accepting();
  }

  std::size_t capacity() const { return st_ ? st_->capacity : 0; }
  explicit operator bool() const { return st_ != nullptr; }

  // Two senders are the same when they feed the same queue.
  bool same_channel(const Sender& o) const { return st_ == o.st_; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::ChannelState<T>> st_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;  // an empty receiver: closed and empty
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : st_(std::move(o.st_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  ~Receiver() { reset(); }

  // Drops the receiver: the queue closes for the senders, queued items are discarded and waiting
  // senders fail.
  void reset() noexcept {
    if (!st_) return;
    std::deque<T> discarded;
    std::vector<std::shared_ptr<Signal>> woken;
    detail::ParkedDone done;
    {
      std::lock_guard lk(st_->mu);
      st_->receiver_alive = false;
      discarded.swap(st_->queue);
      st_->fail_parked(done);
      woken = st_->senders_may_go(done);
      auto more = st_->recv_watchers.take();  // a select of ours that is still armed
      woken.insert(woken.end(), more.begin(), more.end());
    }
    st_.reset();
    detail::call_all(done, false);
    detail::fire_all(woken);
  }

  // Takes the next item, waiting for one. std::nullopt once every sender is gone and the queue is
  // empty. Cancellation-safe.
  boost::asio::awaitable<std::optional<T>> recv() {
    auto st = st_;
    if (!st) co_return std::nullopt;
    for (;;) {
      auto sig = Signal::make();
      {
        std::unique_lock lk(st->mu);
        if (!st->queue.empty()) {
          std::optional<T> item(std::move(st->queue.front()));
          st->queue.pop_front();
          detail::ParkedDone done;
          auto woken = st->senders_may_go(done);
          lk.unlock();
          detail::call_all(done, true);
          detail::fire_all(woken);
          co_return item;
        }
        if (st->ended()) co_return std::nullopt;
        st->recv_watchers.add(sig);
      }
      {
        detail::WatchGuard guard{&st->mu, &st->recv_watchers, sig};
        co_await sig->async_wait();
      }
      co_await detail::throw_if_cancelled();
    }
  }

  // Takes the next item without waiting.
  TryRecv<T> try_recv() {
    if (!st_) return {TryRecvStatus::closed, std::nullopt};
    std::vector<std::shared_ptr<Signal>> woken;
    detail::ParkedDone done;
    TryRecv<T> out{TryRecvStatus::empty, std::nullopt};
    {
      std::lock_guard lk(st_->mu);
      if (!st_->queue.empty()) {
        out.status = TryRecvStatus::item;
        out.item.emplace(std::move(st_->queue.front()));
        st_->queue.pop_front();
        woken = st_->senders_may_go(done);
      } else if (st_->ended()) {
        out.status = TryRecvStatus::closed;
      }
    }
    detail::call_all(done, true);
    detail::fire_all(woken);
    return out;
  }

  // Takes up to `max` items without waiting, appending them to `out` in queue order; the slots
  // they free are refilled (by parked sends) once, after all of them are taken. Returns `item`
  // when it took at least one, else `empty` or `closed` as try_recv would.
  TryRecvStatus try_recv_some(std::vector<T>& out, std::size_t max) {
    if (!st_) return TryRecvStatus::closed;
    std::vector<std::shared_ptr<Signal>> woken;
    detail::ParkedDone done;
    TryRecvStatus status = TryRecvStatus::empty;
    {
      std::lock_guard lk(st_->mu);
      if (!st_->queue.empty() && max > 0) {
        status = TryRecvStatus::item;
        while (!st_->queue.empty() && max-- > 0) {
          out.push_back(std::move(st_->queue.front()));
          st_->queue.pop_front();
        }
        woken = st_->senders_may_go(done);
      } else if (st_->ended()) {
        status = TryRecvStatus::closed;
      }
    }
    detail::call_all(done, true);
    detail::fire_all(woken);
    return status;
  }

  // Takes everything queued at this moment, in queue order, without waiting for more.
  std::vector<T> drain() {
    std::vector<T> out;
    if (!st_) return out;
    std::vector<std::shared_ptr<Signal>> woken;
    detail::ParkedDone done;
    {
      std::lock_guard lk(st_->mu);
      out.reserve(st_->queue.size());
      for (auto& v : st_->queue) out.push_back(std::move(v));
      st_->queue.clear();
      if (!out.empty()) woken = st_->senders_may_go(done);
    }
    detail::call_all(done, true);
    detail::fire_all(woken);
    return out;
  }

  // Every sender is gone (items may still be queued).
  bool senders_gone() const {
    if (!st_) return true;
    std::lock_guard lk(st_->mu);
    return st_->ended();
  }
  // Every sender is gone and nothing is left: recv() would yield std::nullopt at once.
  bool finished() const {
    if (!st_) return true;
    std::lock_guard lk(st_->mu);
    return st_->ended() && st_->queue.empty();
  }
  bool has_item() const {
    if (!st_) return false;
    std::lock_guard lk(st_->mu);
    return !st_->queue.empty();
  }
  std::size_t size() const {
    if (!st_) return 0;
    std::lock_guard lk(st_->mu);
    return st_->queue.size();
  }
  std::size_t capacity() const { return st_ ? st_->capacity : 0; }
  explicit operator bool() const { return st_ != nullptr; }

  // Low-level watching (used by select): `sig` is fired when an item arrives or the last sender
  // leaves, at once when either already holds. Every watch() is paired with an unwatch().
  void watch(const std::shared_ptr<Signal>& sig) const {
    if (st_) {
      std::lock_guard lk(st_->mu);
      if (st_->queue.empty() && !st_->ended()) {
        st_->recv_watchers.add(sig);
        return;
      }
    }
    sig->fire();
  }
  void unwatch(const std::shared_ptr<Signal>& sig) const {
    if (!st_) return;
    std::lock_guard lk(st_->mu);
    st_->recv_watchers.remove(sig);
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::ChannelState<T>> st_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  if (capacity == 0) throw std::invalid_argument("channel: capacity must be at least 1");
  auto st = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(st), Receiver<T>(st)};
}

}  // namespace tavrin::async
