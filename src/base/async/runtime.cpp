/*
 * Starts the loop thread and the CPU pool, stops them in a fixed order, and gives coroutines their
 * timer waits.
 */
#include "base/async/runtime.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace tavrin::async {

namespace {
std::size_t cpu_count(std::size_t requested) {
  if (requested) return requested;
  // 16 hardware threads give 8, cut to 4; an unknown count of 0 is raised to 2.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 4);
}
}  // namespace

// The work guard keeps loop_.run() from returning while no task is pending.
Runtime::Runtime(std::size_t cpu_threads)
    : keep_running_(loop_.get_executor()), cpu_(cpu_count(cpu_threads)), loop_thread_([this] { loop_.run(); }) {}

Runtime::~Runtime() {
  if (!in_worker()) shutdown();
}

void Runtime::shutdown() {
  if (in_worker()) throw std::logic_error("async runtime: shutdown from a worker thread");
  std::lock_guard lk(shutdown_mu_);
  // Set before the loop stops, so spawn() already refuses new tasks.
  stopped_.store(true);
  loop_.stop();
  // No longer joinable after the first join, which lets shutdown() be repeated.
  if (loop_thread_.joinable()) loop_thread_.join();
  cpu_.stop();
  cpu_.join();
}

awaitable<void> sleep_for(Clock::duration d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

awaitable<void> sleep_until(Clock::time_point t) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, t);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace tavrin::async
