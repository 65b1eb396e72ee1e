// The queue places that pairing starts take in op_lock when their requests arrive.
#include <gtest/gtest.h>

#include "../async/helpers.hpp"
#include "base/async/async_mutex.hpp"

using namespace tavrin::async;
using namespace std::chrono_literals;

TEST(OpLockTicket, PlacesAreServedInTheOrderTaken) {
  Runtime rt(2);
  AsyncMutex<std::vector<int>> m;
  auto held = m.try_lock();
  ASSERT_TRUE(held);
  auto t1 = m.enqueue();
  auto t2 = m.enqueue();
  auto t3 = m.enqueue();
  auto use = [&m](AsyncMutex<std::vector<int>>::Ticket t, int n) -> awaitable<void> {
    auto g = co_await t.wait();
    g->push_back(n);
  };
  // Waited on in the opposite order.
  auto f3 = boost::asio::co_spawn(rt.make_strand(), use(std::move(t3), 3), boost::asio::use_future);
  auto f2 = boost::asio::co_spawn(rt.make_strand(), use(std::move(t2), 2), boost::asio::use_future);
  std::this_thread::sleep_for(20ms);
  held->unlock();                   // handed to t1, which never waits for it ...
  { auto drop = std::move(t1); }  // ... and gives it up: the lock passes on
  f2.get();
  f3.get();
  auto g = m.try_lock();
  ASSERT_TRUE(g) << "free again";
  EXPECT_EQ(**g, (std::vector<int>{2, 3}));
}

TEST(OpLockTicket, DroppedOrCancelledPlacesFreeTheLock) {
  Runtime rt(2);
  AsyncMutex<> m;
  { auto t = m.enqueue(); }  // held for it at once, then dropped
  EXPECT_FALSE(m.is_locked());

  auto held = m.try_lock();
  { auto queued = m.enqueue(); }  // gave up its place while waiting
  EXPECT_EQ(m.waiting(), 0u);
  auto t = m.enqueue();
  EXPECT_FALSE(test::run(rt, with_timeout(30ms, [](AsyncMutex<>::Ticket t) -> awaitable<void> {
                           co_await t.wait();
                         }(std::move(t)))));
  EXPECT_EQ(m.waiting(), 0u);
  held->unlock();
  EXPECT_FALSE(m.is_locked());
}
