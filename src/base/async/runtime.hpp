#pragma once
// The asynchronous runtime: a pool of worker threads running C++20 coroutines (Boost.Asio
// awaitables), plus the timer helpers every task uses.
//
//   Runtime rt(4);
//   rt.spawn(some_task(token.clone(), std::move(rx)));   // detached; exceptions are swallowed
//   ...
//   rt.shutdown();   // stops and joins the workers: no task runs afterwards
//
// Each spawned task runs on its own strand, so the parts of one task (including the branches of a
// timeout race) never run at the same time, while different tasks run in parallel.
//
// The Runtime object must outlive everything that may still wake a parked task (queues, tokens,
// locks held in state objects): after shutdown() such wake-ups are queued and never run, and they
// are discarded when the Runtime is destroyed.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin::async {

using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

class Runtime {
 public:
  using executor_type = boost::asio::thread_pool::executor_type;
  using strand_type = boost::asio::strand<executor_type>;

  // threads == 0: one per hardware thread, at least 2.
  explicit Runtime(std::size_t threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  executor_type executor() { return pool_.get_executor(); }
  strand_type make_strand() { return boost::asio::make_strand(pool_.get_executor()); }

  // Starts `task` detached on a fresh strand. A task that throws ends quietly. Returns false (and
  // drops the task unstarted) after shutdown().
  bool spawn(awaitable<void> task) { return spawn_on(make_strand(), std::move(task)); }

  // Same, calling `f()` for the awaitable; `f` (with its captures) lives as long as the task.
  template <class F>
    requires std::is_invocable_r_v<awaitable<void>, F&>
  bool spawn(F f) {
    if (stopped()) return false;
    boost::asio::co_spawn(make_strand(), std::move(f), [](std::exception_ptr) {});
    return true;
  }

  // Starts `task` detached on a given executor (one of this runtime's strands).
  template <class Executor>
  bool spawn_on(const Executor& ex, awaitable<void> task) {
    if (stopped()) return false;
    boost::asio::co_spawn(ex, std::move(task), [](std::exception_ptr) {});
    return true;
  }

  // Stops the workers and waits for them: a task that is running finishes its current step (up to
  // its next wait), nothing runs afterwards. Idempotent. Must not be called from a worker.
  void shutdown();
  bool stopped() const { return stopped_.load(); }

  // True on one of this runtime's worker threads.
  bool in_worker() const { return pool_.get_executor().running_in_this_thread(); }

 private:
  mutable boost::asio::thread_pool pool_;
  std::atomic<bool> stopped_{false};
  std::mutex shutdown_mu_;
};

// Waits for `d` (a non-positive duration still yields once). Cancellable.
awaitable<void> sleep_for(Clock::duration d);
awaitable<void> sleep_until(Clock::time_point t);

namespace detail {
template <class T>
awaitable<std::optional<T>> wrap_optional(awaitable<T> op) {
  co_return std::optional<T>(co_await std::move(op));
}
inline awaitable<bool> wrap_bool(awaitable<void> op) {
  co_await std::move(op);
  co_return true;
}
inline bool is_abort(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& se) {
    return se.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}
template <class R>
awaitable<R> race_timer(Clock::duration d, awaitable<R> op) {
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(ex, d);
  auto [order, ep, value, timer_ec] =
      co_await boost::asio::experimental::make_parallel_group(
          boost::asio::co_spawn(ex, std::move(op), boost::asio::deferred), timer.async_wait(boost::asio::deferred))
          .async_wait(boost::asio::experimental::wait_for_one(), boost::asio::use_awaitable);
  if (!ep) co_return std::move(value);  // the operation finished (a value is never thrown away)
  if (order[0] == 1 && is_abort(ep)) {
    // The timer came first. It fired (time is up), or it was stopped because this whole wait was
    // cancelled from outside, which is reported as such.
    if (timer_ec) throw boost::system::system_error(timer_ec);
    co_return R{};
  }
  std::rethrow_exception(ep);
}
}  // namespace detail

// Runs `op` with a time limit. std::nullopt when the time ran out first; `op` is cancelled then,
// so it must be cancellation-safe (every wait of this module is; a WebSocket read is not: see
// select.hpp). If `op` finished anyway, its value is returned rather than lost.
template <class T>
awaitable<std::optional<T>> with_timeout(Clock::duration d, awaitable<T> op) {
  co_return co_await detail::race_timer<std::optional<T>>(d, detail::wrap_optional(std::move(op)));
}
// For an operation without a value: true when it finished in time.
inline awaitable<bool> with_timeout(Clock::duration d, awaitable<void> op) {
  co_return co_await detail::race_timer<bool>(d, detail::wrap_bool(std::move(op)));
}

}  // namespace tavrin::async
