/*
 * Covers the Runtime that drives the coroutines, and the timers, cancellation tokens and oneshot
 * values used with it. spawn starts a task on the runtime's single loop thread, and offload sends
 * a plain function to another thread and brings its result or exception back to the awaiting task.
 * The run helper lets the test body block until a coroutine has finished. Tasks and the test body
 * are on different threads, so what they share is atomic or guarded by a mutex.
 */
#include "helpers.hpp"

#include <atomic>
#include <mutex>
#include <numeric>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::async::test {
namespace {

TEST(Runtime, ShutdownStopsRunningTasksAndNothingRunsAfterwards) {
  // These live outside the inner scope because parked tasks refer to them until the runtime is
  // destroyed.
  std::atomic<int> steps{0}, after{0};
  std::atomic<bool> shut{false}, woke{false};
  auto [tx, rx] = channel<int>(1);
  {
    Runtime rt(4);
    for (int t = 0; t < 8; ++t) {
      rt.spawn([&]() -> awaitable<void> {
        for (;;) {
          // shut is set after shutdown() has returned, so a task that still got here would be
          // counted in after.
          if (shut) ++after;
          ++steps;
          co_await sleep_for(200us);
        }
      });
    }
    // One task parked on a queue, woken only after the shutdown.
    rt.spawn([&, rx = std::move(rx)]() mutable -> awaitable<void> {
      co_await rx.recv();
      woke = true;
    });
    ASSERT_TRUE(eventually([&] { return steps > 200; }));
    rt.shutdown();
    shut = true;
    // Read once shutdown() has returned. The loops step about every 200 us, so an unchanged count
    // 30 ms later shows that they have stopped.
    const int at_shutdown = steps;
    // After a shutdown spawn returns false and the body must not run.
    EXPECT_FALSE(rt.spawn([&]() -> awaitable<void> {
      ++after;
      co_return;
    }));
    tx.reset();  // a wake-up after the shutdown is queued, never run
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(steps, at_shutdown);
    rt.shutdown();  // idempotent
  }  // destroying the runtime discards the parked tasks
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(woke);
}

TEST(Runtime, ThrowingTaskEndsQuietlyAndOthersGoOn) {
  Runtime rt(2);
  std::atomic<int> done{0};
  rt.spawn([]() -> awaitable<void> {
    co_await sleep_for(1ms);
    throw std::runtime_error("task failed");
  });
  rt.spawn([&]() -> awaitable<void> {
    // The longer sleep normally puts this task's end after the throw above, so reaching done shows
    // that the loop survived it.
    co_await sleep_for(5ms);
    ++done;
  });
  EXPECT_TRUE(eventually([&] { return done == 1; }));
}

TEST(Runtime, ShutdownFromAWorkerIsRefused) {
  Runtime rt(2);
  std::atomic<int> refused{-1};
  rt.spawn([&]() -> awaitable<void> {
    try {
      rt.shutdown();
      // refused goes from -1 to 0 if the call returns, and to 1 if it throws logic_error.
      refused = 0;
    } catch (const std::logic_error&) {
      refused = 1;
    }
    co_return;
  });
  ASSERT_TRUE(eventually([&] { return refused != -1; }));
  EXPECT_EQ(refused, 1);
}

TEST(Runtime, TasksRunOnTheLoopInSpawnOrderAndOffloadResumesThere) {
  Runtime rt(2);
  std::mutex mu;
  std::vector<int> order;
  std::set<std::thread::id> loop_threads;
  std::atomic<int> done{0};
  constexpr int kTasks = 200;
  for (int i = 0; i < kTasks; ++i) {
    rt.spawn([&, i]() -> awaitable<void> {
      {
        // This block ends before the co_await so that mu is not held while the task is suspended.
        // Other tasks lock it on the same loop thread and would block that thread.
        std::lock_guard lk(mu);
        order.push_back(i);
        loop_threads.insert(std::this_thread::get_id());
      }
      // Work handed to the pool runs elsewhere; the task goes on on the loop.
      auto worker = co_await rt.offload([&] {
        EXPECT_FALSE(rt.in_loop());
        return std::this_thread::get_id();
      });
      std::lock_guard lk(mu);
      EXPECT_NE(worker, std::this_thread::get_id());
      loop_threads.insert(std::this_thread::get_id());
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return done == kTasks; }));
  // done is raised with mu held, so taking mu here waits until the last task has left its locked
  // section.
  std::lock_guard lk(mu);
  std::vector<int> expected(kTasks);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected) << "tasks start in the order they were spawned";
  EXPECT_EQ(loop_threads.size(), 1u) << "every task runs on the loop's one thread";
  EXPECT_EQ(loop_threads.count(std::this_thread::get_id()), 0u);
}

TEST(Runtime, OffloadedFailureReachesTheTask) {
  Runtime rt(1);
  auto r = run(rt, [&]() -> awaitable<std::string> {
    try {
      // The function throws on another thread; the exception is carried back and thrown again from
      // the co_await, where the task can catch it.
      co_await rt.offload([]() -> int { throw std::runtime_error("offloaded failure"); });
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "no failure";
  }());
  EXPECT_EQ(r, "offloaded failure");
}

TEST(Runtime, OffloadedWorkWithoutAValueIsDoneBeforeTheTaskGoesOn) {
  Runtime rt(1);
  auto r = run(rt, [&]() -> awaitable<int> {
    int written = 0;
    // Capturing written by reference works because the task stays suspended, with its frame alive,
    // until the function has run.
    co_await rt.offload([&] { written = 42; });
    co_return written;
  }());
  EXPECT_EQ(r, 42);
}

// The work owns what it captures (a long text, held on the heap) and gives back a value that owns
// memory too: each is destroyed once, and the text arrives whole. (The closure is named before the
// co_await, as callers must with GCC 12.)
TEST(Runtime, OffloadedWorkOwnsItsCapturesAndResult) {
  Runtime rt(1);
  const std::string text(100000, 'u');
  auto r = run(rt, [&]() -> awaitable<std::string> {
    // An optional result comes back as it is, without a second layer, so one star reaches the text
    // below.
    auto work = [text] { return std::optional<std::string>(text + "!"); };
    auto got = co_await rt.offload(std::move(work));
    co_return std::move(*got);
  }());
  EXPECT_EQ(r, text + "!");
}

TEST(Timers, SleepAndTimeouts) {
  Runtime rt(2);
  auto begin = Clock::now();
  run(rt, sleep_for(20ms));
  // Only the lower bound is checked, since a busy machine may wake the task late.
  EXPECT_GE(Clock::now() - begin, 20ms);

  // In time: the value comes back.
  auto quick = run(rt, with_timeout(5s, []() -> awaitable<std::string> {
    co_await sleep_for(1ms);
    co_return "value";
  }()));
  EXPECT_EQ(quick, std::optional<std::string>("value"));

  // Too slow: timed out.
  auto slow = run(rt, with_timeout(10ms, []() -> awaitable<int> {
    co_await sleep_for(5s);
    co_return 1;
  }()));
  EXPECT_FALSE(slow.has_value());

  // For an operation without a value with_timeout gives a bool: true when it finished in time.
  EXPECT_TRUE(run(rt, with_timeout(5s, sleep_for(1ms))));
  EXPECT_FALSE(run(rt, with_timeout(5ms, sleep_for(5s))));
}

TEST(Timers, FailureInsideATimedOperationSurfacesAtOnce) {
  Runtime rt(2);
  auto begin = Clock::now();
  EXPECT_THROW(run(rt, with_timeout(5s, []() -> awaitable<int> {
                 co_await sleep_for(1ms);
                 throw std::runtime_error("inner failure");
               }())),
               std::runtime_error);
  // The bound lies between the failure at 1 ms and the limit of 5 s, far enough from both to tell
  // them apart.
  EXPECT_LT(Clock::now() - begin, 2s) << "the failure must not wait for the time limit";
}

TEST(Token, WaitCompletesOnCancelFromAnyCloneOrThread) {
  Runtime rt(2);
  CancellationToken token;
  auto clone = token.clone();
  EXPECT_TRUE(clone == token);
  EXPECT_FALSE(token.is_cancelled());
  // Nobody has cancelled yet, so the wait runs into its time limit. Giving it up must leave the
  // token usable for the waits below.
  EXPECT_FALSE(run(rt, with_timeout(10ms, token.wait())));

  std::atomic<bool> woke{false};
  // The task holds its own copy of the token. Copies and clones share one state, so the cancel
  // made through clone on another thread ends this wait.
  rt.spawn([&, token]() -> awaitable<void> {
    co_await token.wait();
    woke = true;
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(woke);
  std::thread([clone] { clone.cancel(); }).join();
  EXPECT_TRUE(eventually([&] { return woke.load(); }));
  EXPECT_TRUE(token.is_cancelled());

  // Already cancelled: completes at once, every time.
  run(rt, token.wait(), 1s);
  run(rt, token.wait(), 1s);
  EXPECT_FALSE(CancellationToken() == token);
}

TEST(Oneshot, CompletedFromAPlainThread) {
  Runtime rt(2);
  auto [promise, future] = oneshot<std::string>();
  std::thread worker([p = std::move(promise)]() mutable {
    std::this_thread::sleep_for(10ms);
    // The first value settles the pair; a second set_value is refused and does not replace it.
    EXPECT_TRUE(p.set_value("response"));
    EXPECT_FALSE(p.set_value("second"));
  });
  EXPECT_EQ(run(rt, future.get()), std::optional<std::string>("response"));
  worker.join();
}

TEST(Oneshot, DroppedPromiseCompletesWithNothing) {
  Runtime rt(2);
  auto [promise, future] = oneshot<int>();
  EXPECT_FALSE(future.ready());
  // The promise moves into the thread's closure and is destroyed with it, unset. By the time
  // join() returns the future is settled.
  std::thread([p = std::move(promise)] { std::this_thread::sleep_for(5ms); }).join();
  EXPECT_TRUE(future.ready());
  // ready() says only that the future is settled; nullopt from get() tells that no value came.
  EXPECT_EQ(run(rt, future.get()), std::nullopt);
}

TEST(Oneshot, TimedOutGetLeavesTheValue) {
  Runtime rt(2);
  auto [promise, future] = oneshot<int>();
  // The abandoned get() must not use up the future, because the value is set only afterwards.
  EXPECT_FALSE(run(rt, with_timeout(5ms, future.get())).has_value());
  ASSERT_TRUE(promise.set_value(42));
  // As a select source, then taken.
  EXPECT_EQ(run(rt, select(StartPicker::fixed(0), on_deadline(Clock::now() + 1h), on_ready(future))), 1u);
  // The deadline is an hour away, so the select above reports source 1. It only looked, which
  // leaves 42 to be taken here.
  EXPECT_EQ(future.try_take(), 42);
}

}  // namespace
}  // namespace tavrin::async::test
