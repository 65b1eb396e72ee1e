#pragma once
// The asynchronous runtime: one event-loop thread that runs every C++20 coroutine (Boost.Asio
// awaitables) and all network I/O, a small pool of threads for CPU-heavy work the coroutines hand
// off (offload), plus the timer helpers every task uses.
//
//   Runtime rt;
//   rt.spawn(some_task(token.clone(), std::move(rx)));   // detached; exceptions are swallowed
//   auto sealed = co_await rt.offload([&] { return seal(big); });   // on the pool, back on the loop
//   ...
//   rt.shutdown();   // stops and joins the threads: no task runs afterwards
//
// All tasks share the loop's one thread, so the parts of one task (including the branches of a
// timeout race) never run at the same time, and a task needs no strand; a wake-up from another
// thread costs one post to the loop. A task must therefore never block: a wait is a co_await, and
// work that takes long on the CPU goes to offload().
//
// The Runtime object must outlive everything that may still wake a parked task (queues, tokens,
// locks held in state objects): after shutdown() such wake-ups are queued and never run, and they
// are discarded when the Runtime is destroyed.
#include "base/async/oneshot.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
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
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace tavrin::async {

using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

class Runtime {
 public:
  using executor_type = boost::asio::io_context::executor_type;
  using strand_type = boost::asio::strand<executor_type>;
  using cpu_executor_type = boost::asio::thread_pool::executor_type;

  // cpu_threads: threads of the pool for offloaded work; 0: half the hardware threads, 2 to 4.
  explicit Runtime(std::size_t cpu_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The loop: every task, timer and socket of the program runs here.
  executor_type executor() { return loop_.get_executor(); }
  // A strand on the loop (the loop has one thread, so this orders nothing more than the loop
  // itself; kept for code that names its own executor).
  strand_type make_strand() { return boost::asio::make_strand(loop_.get_executor()); }
  cpu_executor_type cpu_executor() { return cpu_.get_executor(); }

  // Starts `task` detached on the loop. A task that throws ends quietly. Returns false (and drops
  // the task unstarted) after shutdown().
  bool spawn(awaitable<void> task) { return spawn_on(executor(), std::move(task)); }

  // Same, calling `f()` for the awaitable; `f` (with its captures) lives as long as the task.
  template <class F>
    requires std::is_invocable_r_v<awaitable<void>, F&>
  bool spawn(F f) {
    if (stopped()) return false;
    boost::asio::co_spawn(executor(), std::move(f), [](std::exception_ptr) {});
    return true;
  }

  // Starts `task` detached on a given executor (the loop, or a strand on it).
  template <class Executor>
  bool spawn_on(const Executor& ex, awaitable<void> task) {
    if (stopped()) return false;
    boost::asio::co_spawn(ex, std::move(task), [](std::exception_ptr) {});
    return true;
  }

  // Runs `f()` on the CPU pool and resumes the awaiting task on its own executor with the result
  // (an exception of `f` is rethrown there). For work that would hold up the loop: signing many
  // events, encryption of large texts, compression, parsing big inputs. `f` must not touch what
  // other tasks use unless it is guarded. The work is posted to the pool and the task waits on a
  // oneshot, so it wakes like after any other completion of ours (no coroutine of the pool's runs,
  // and nothing of the task's cancellation state goes there). Throws std::runtime_error when the
  // pool dropped the work unrun (after shutdown).
  template <class F>
  awaitable<std::invoke_result_t<F&>> offload(F f) {
    using R = std::invoke_result_t<F&>;
    struct Outcome {
      std::exception_ptr failure;
      std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    };
    auto [finished, done] = oneshot<Outcome>();
    boost::asio::post(cpu_executor(), [f = std::move(f), finished = std::move(finished)]() mutable {
      Outcome out;
      try {
        if constexpr (std::is_void_v<R>) {
          f();
        } else {
          out.value.emplace(f());
        }
      } catch (...) {
        out.failure = std::current_exception();
      }
      finished.set_value(std::move(out));
    });
    std::optional<Outcome> out = co_await done.get();
    if (!out) throw std::runtime_error("offloaded work was dropped unrun: the runtime is shutting down");
    if (out->failure) std::rethrow_exception(out->failure);
    if constexpr (!std::is_void_v<R>) co_return std::move(*out->value);
  }

  // Stops the threads and waits for them: a task that is running finishes its current step (up to
  // its next wait), nothing runs afterwards. Idempotent. Must not be called from the loop or the
  // pool.
  void shutdown();
  bool stopped() const { return stopped_.load(); }

  // True on the loop's thread or one of the pool's.
  bool in_worker() const { return in_loop() || cpu_.get_executor().running_in_this_thread(); }
  // True on the loop's thread.
  bool in_loop() const { return loop_.get_executor().running_in_this_thread(); }

 private:
  // The loop first: the pool's pending work may hold work counts of the loop, never the reverse.
  mutable boost::asio::io_context loop_{1};
  boost::asio::executor_work_guard<executor_type> keep_running_;
  mutable boost::asio::thread_pool cpu_;
  std::thread loop_thread_;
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
