#pragma once
// Signal: the one wake-up primitive every waiting operation of this module is built on.
//
// A Signal is one-shot: it is fired at most once and waited on at most once. The waiting side parks
// its coroutine on it; any thread may fire it. Firing never runs the waiter inline: the waiter is
// posted to its own executor. A terminal (or any other) cancellation of the wait completes it with
// boost::asio::error::operation_aborted, and a later fire() reports that nobody took the wake-up.
//
// Sources that can be waited on (queues, tokens, completions, ...) keep a list of watching Signals,
// fire them when their state changes, and drop them. Waits built this way take nothing from the
// source: a woken waiter looks at the source again, so a cancelled wait never loses data.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tavrin::async {

namespace detail {

// A parked completion handler, type-erased. complete() posts it to the handler's executor.
class Parked {
 public:
  virtual ~Parked() = default;
  virtual void complete(boost::system::error_code ec) = 0;
};

template <class Handler>
class ParkedHandler final : public Parked {
 public:
  explicit ParkedHandler(Handler h)
      : handler_(std::move(h)),
        work_(boost::asio::prefer(boost::asio::get_associated_executor(handler_),
                                  boost::asio::execution::outstanding_work.tracked)) {}

  void complete(boost::system::error_code ec) override {
    auto ex = boost::asio::get_associated_executor(handler_);
    boost::asio::post(ex, [h = std::move(handler_), ec]() mutable { std::move(h)(ec); });
  }

 private:
  Handler handler_;
  // Keeps the executor's outstanding work counted while the coroutine is parked here, so an
  // io_context being run does not run out of work under a parked waiter.
  decltype(boost::asio::prefer(std::declval<boost::asio::associated_executor_t<Handler>>(),
                               boost::asio::execution::outstanding_work.tracked)) work_;
};

}  // namespace detail

class Signal : public std::enable_shared_from_this<Signal> {
 public:
  static std::shared_ptr<Signal> make() { return std::make_shared<Signal>(); }

  // Fires the signal. Returns true when this call delivered the wake-up: the signal was neither
  // fired before nor given up by a cancelled waiter. Safe from any thread.
  bool fire() {
    std::unique_ptr<detail::Parked> p;
    {
      std::lock_guard lk(mu_);
      if (fired_ || abandoned_) return false;
      fired_ = true;
      p = std::move(parked_);
    }
    if (p) p->complete({});
    return true;
  }

  bool fired() const {
    std::lock_guard lk(mu_);
    return fired_;
  }

  // Gives the signal up without waiting on it: later fire() calls return false.
  void abandon() {
    std::unique_ptr<detail::Parked> p;
    {
      std::lock_guard lk(mu_);
      if (fired_) return;
      abandoned_ = true;
      p = std::move(parked_);
    }
    if (p) p->complete(boost::asio::error::operation_aborted);
  }

  // Waits until fired (completes at once when already fired). Completion signature
  // void(error_code): success, or operation_aborted after a cancellation or abandon().
  template <class CompletionToken = boost::asio::use_awaitable_t<>>
  auto async_wait(CompletionToken&& token = {}) {
    return boost::asio::async_initiate<CompletionToken, void(boost::system::error_code)>(
        [](auto handler, std::shared_ptr<Signal> self) { self->initiate(std::move(handler)); }, token,
        shared_from_this());
  }

 private:
  template <class Handler>
  void initiate(Handler handler) {
    auto slot = boost::asio::get_associated_cancellation_slot(handler);
    std::unique_lock lk(mu_);
    if (fired_ || abandoned_) {
      boost::system::error_code ec = fired_ ? boost::system::error_code{} : boost::asio::error::operation_aborted;
      lk.unlock();
      detail::ParkedHandler<Handler>(std::move(handler)).complete(ec);
      return;
    }
    if (slot.is_connected()) {
      slot.assign([weak = weak_from_this()](boost::asio::cancellation_type_t type) {
        if (type == boost::asio::cancellation_type::none) return;
        if (auto self = weak.lock()) self->abandon();
      });
    }
    parked_ = std::make_unique<detail::ParkedHandler<Handler>>(std::move(handler));
  }

  mutable std::mutex mu_;
  bool fired_ = false;
  bool abandoned_ = false;
  std::unique_ptr<detail::Parked> parked_;
};

namespace detail {

// The watchers of one source. Guarded by the source's own mutex; fire the taken signals after
// that mutex is released.
class Watchers {
 public:
  void add(std::shared_ptr<Signal> s) { list_.push_back(std::move(s)); }
  void remove(const std::shared_ptr<Signal>& s) {
    list_.erase(std::remove(list_.begin(), list_.end(), s), list_.end());
  }
  [[nodiscard]] std::vector<std::shared_ptr<Signal>> take() { return std::exchange(list_, {}); }
  bool empty() const { return list_.empty(); }

 private:
  std::vector<std::shared_ptr<Signal>> list_;
};

// Throws operation_aborted when the calling coroutine has been asked to stop (as the losing side of
// a timeout race, for instance). Called after a wake-up and before taking or putting anything.
inline boost::asio::awaitable<void> throw_if_cancelled() {
  auto cs = co_await boost::asio::this_coro::cancellation_state;
  if (cs.cancelled() != boost::asio::cancellation_type::none) {
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  }
}

inline void fire_all(const std::vector<std::shared_ptr<Signal>>& signals) {
  for (const auto& s : signals) s->fire();
}

}  // namespace detail

}  // namespace tavrin::async
