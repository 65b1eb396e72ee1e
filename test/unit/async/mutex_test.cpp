/*
 * Checks three locks that own the value they guard and hand it out through a guard object.
 * AsyncMutex is awaited by coroutines, serves waiters in arrival order and may be held across a
 * co_await. PoisonMutex and FatalMutex are locked by a plain call and remember that a holder
 * failed: the first then returns an error text from lock(), the second prints its name and aborts.
 * A guard gives the lock back on unlock() or at the end of its scope.
 */
#include "helpers.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::async::test {
namespace {

TEST(AsyncMutex, ServesWaitersInArrivalOrderAndHandsOverDirectly) {
  Runtime rt(4);
  AsyncMutex<std::vector<int>> m;
  auto holder = m.try_lock();
  ASSERT_TRUE(holder);

  constexpr int kWaiters = 8;
  std::atomic<int> finished{0};
  for (int i = 0; i < kWaiters; ++i) {
    rt.spawn([&m, &finished, i]() -> awaitable<void> {
      auto g = co_await m.lock();
      // Writing i twice around a wait leaves 0, 0, 1, 1, ... only if the waiters enter in order
      // and nobody else enters during the wait.
      g->push_back(i);
      co_await sleep_for(1ms);  // held across a wait
      g->push_back(i);
      ++finished;
    });
    // The next one asks only once this one is queued: arrival order is 0, 1, 2, ...
    ASSERT_TRUE(eventually([&] { return m.waiting() == static_cast<std::size_t>(i + 1); }));
  }

  holder->unlock();
  // Handed over to the first waiter: a newcomer cannot slip in.
  EXPECT_FALSE(m.try_lock().has_value());
  ASSERT_TRUE(eventually([&] { return finished == kWaiters; }));

  auto g = m.try_lock();
  ASSERT_TRUE(g);
  std::vector<int> expected;
  for (int i = 0; i < kWaiters; ++i) expected.insert(expected.end(), {i, i});
  EXPECT_EQ(**g, expected);
}

TEST(AsyncMutex, TimedOutWaiterLeavesTheQueueWithoutTakingTheLock) {
  Runtime rt(2);
  AsyncMutex<> m;
  auto holder = m.try_lock();
  ASSERT_TRUE(holder);

  bool got = run(rt, [&]() -> awaitable<bool> {
    auto r = co_await with_timeout(20ms, m.lock());
    co_return r.has_value();
  }());
  EXPECT_FALSE(got);
  // The abandoned wait must take its entry out of the queue; a stale one could be handed the lock
  // with no task left to release it.
  EXPECT_EQ(m.waiting(), 0u);

  // A later waiter still gets the lock when the holder lets go.
  std::atomic<bool> second{false};
  rt.spawn([&]() -> awaitable<void> {
    auto g = co_await m.lock();
    second = true;
  });
  ASSERT_TRUE(eventually([&] { return m.waiting() == 1; }));
  holder->unlock();
  EXPECT_TRUE(eventually([&] { return second.load(); }));
  // second is set while the guard is still held, so the release comes a little later and needs its
  // own wait.
  EXPECT_TRUE(eventually([&] { return !m.is_locked(); }));
}

TEST(AsyncMutex, ManyTasksNeverHoldItTogether) {
  Runtime rt(4);
  AsyncMutex<int> m(0);
  std::atomic<int> inside{0}, overlaps{0}, done{0};
  for (int t = 0; t < 16; ++t) {
    rt.spawn([&]() -> awaitable<void> {
      for (int k = 0; k < 50; ++k) {
        auto g = co_await m.lock();
        // inside counts the tasks between here and the decrement below, so a result other than 1
        // means that two hold the lock.
        if (++inside != 1) ++overlaps;
        ++*g;
        // Rounds 0, 10, 20, 30 and 40 suspend with the lock held, which gives other tasks the
        // chance to break in.
        if (k % 10 == 0) co_await sleep_for(std::chrono::microseconds(100));
        --inside;
      }
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return done == 16; }));
  EXPECT_EQ(overlaps, 0);
  // A task raises done after its last guard has gone, so try_lock succeeds here; 16 tasks of 50
  // rounds give 800.
  EXPECT_EQ(**m.try_lock(), 16 * 50);
}

// How a holder can fail inside a plain lock.
struct PoisonCase {
  const char* name;
  void (*fail)(PoisonMutex<int>&);
  // Whether the next lock() must fail once fail has run.
  bool poisons;
};

const PoisonCase kPoisonCases[] = {
    {"exception escapes while held",
     [](PoisonMutex<int>& m) {
       try {
         // lock() returns a result that holds the guard, hence the double star. The guard is
         // destroyed while the exception unwinds, and that poisons the mutex.
         auto g = m.lock();
         **g = 1;
         throw std::runtime_error("boom");
       } catch (const std::runtime_error&) {
       }
     },
     true},
    {"explicit poison",
     [](PoisonMutex<int>& m) {
       auto g = m.lock();
       g->poison();
     },
     true},
    {"exception caught inside the holder",
     [](PoisonMutex<int>& m) {
       auto g = m.lock();
       // The exception is caught before the guard leaves its scope, so the guard ends normally.
       try {
         throw std::runtime_error("handled");
       } catch (const std::runtime_error&) {
       }
       **g = 2;
     },
     false},
    {"exception thrown after an early unlock",
     [](PoisonMutex<int>& m) {
       try {
         auto g = m.lock();
         // With the lock already given back, unwinding meets a guard that holds nothing.
         g->unlock();
         throw std::runtime_error("after");
       } catch (const std::runtime_error&) {
       }
     },
     false},
};

TEST(PoisonMutex, FailedHolderMakesTheNextLockFailWithTheText) {
  for (const auto& c : kPoisonCases) {
    SCOPED_TRACE(c.name);
    PoisonMutex<int> m(0);
    c.fail(m);
    auto r = m.lock();
    EXPECT_EQ(r.ok(), !c.poisons);
    EXPECT_EQ(m.is_poisoned(), c.poisons);
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "poisoned lock: another task failed inside");
      // The failed lock attempt did not keep the mutex: a reset can still get in.
      auto g = m.lock_ignoring_poison();
      *g = 7;
    }
  }
}

TEST(PoisonMutex, FailureInsideACoroutineTaskPoisons) {
  Runtime rt(2);
  PoisonMutex<std::string> m;
  rt.spawn([&]() -> awaitable<void> {
    auto g = m.lock();
    **g = "half written";
    throw std::runtime_error("task failed");
    // Never reached, but the keyword makes this lambda a coroutine; without it the body would run
    // as a plain function.
    co_return;
  });
  ASSERT_TRUE(eventually([&] { return m.is_poisoned(); }));
  EXPECT_EQ(m.lock().error(), "poisoned lock: another task failed inside");
  // Poison does not restore the value: what the failed task wrote is still there.
  EXPECT_EQ(*m.lock_ignoring_poison(), "half written");
}

TEST(FatalMutexDeathTest, PoisonedLockPrintsItsNameAndAborts) {
  // In this style the child runs the test binary afresh and repeats this test up to the death
  // statement, instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FatalMutex<int> m("harness child lock", 0);
  {
    auto g = m.lock();
    *g = 1;
  }
  EXPECT_FALSE(m.is_poisoned());
  // The temporary guard goes at the end of this statement, which leaves the mutex free but
  // poisoned.
  m.lock().poison();
  EXPECT_DEATH(m.lock(), "^harness child lock\n$");
}

}  // namespace
}  // namespace tavrin::async::test
