#pragma once
#include "base/async/async.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace tavrin::async::test {

using namespace std::chrono_literals;

// Runs `a` on a fresh strand of `rt` and returns its result; fails the test (by throwing) when it
// has not finished within `limit`, so a lost wake-up shows as a failure rather than a hang.
template <class T>
T run(Runtime& rt, awaitable<T> a, std::chrono::milliseconds limit = 10s) {
  auto f = boost::asio::co_spawn(rt.make_strand(), std::move(a), boost::asio::use_future);
  if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("coroutine did not finish in time");
  return f.get();
}
inline void run(Runtime& rt, awaitable<void> a, std::chrono::milliseconds limit = 10s) {
  auto f = boost::asio::co_spawn(rt.make_strand(), std::move(a), boost::asio::use_future);
  if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("coroutine did not finish in time");
  f.get();
}

// Polls `cond` until it holds or `limit` passes.
template <class F>
bool eventually(F cond, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace tavrin::async::test
