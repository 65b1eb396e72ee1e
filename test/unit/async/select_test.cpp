/*
 * Tests select(), which waits until one of several sources is ready and returns its index without
 * taking anything from it; the caller then receives from the chosen queue itself. A StartPicker
 * decides where a look begins and the look goes on in cyclic order, so the picker settles who wins
 * when several sources are ready. Sources bundles a token, a deadline and two queues in a fixed
 * order for the tests to make ready one by one. The last test uses the same kinds of source in a
 * task loop that empties its outgoing queue on cancellation.
 */
#include "helpers.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::async::test {
namespace {

// Four sources in the order the pairing loop uses: token, deadline, outgoing queue, frames.
struct Sources {
  CancellationToken token;
  // An hour ahead, so the deadline is not ready unless a test moves it.
  Clock::time_point deadline = Clock::now() + 1h;
  Sender<std::string> out_tx, frame_tx;
  Receiver<std::string> out_rx, frame_rx;
  Sources() {
    std::tie(out_tx, out_rx) = channel<std::string>(16);
    std::tie(frame_tx, frame_rx) = channel<std::string>(16);
  }
  // The numbers follow the argument order in select_once, so make_ready(i) prepares the source
  // that select reports as i.
  void make_ready(std::size_t i) {
    switch (i) {
      case 0: token.cancel(); break;
      case 1: deadline = Clock::now() - 1ms; break;
      case 2: (void)out_tx.try_send("out"); break;
      case 3: (void)frame_tx.try_send("frame"); break;
    }
  }
  awaitable<std::size_t> select_once(StartPicker pick) {
    // on_item ignores a queue that is closed and empty, while on_recv counts the end of the queue
    // as an outcome.
    co_return co_await select(std::move(pick), on_cancel(token), on_deadline(deadline), on_item(out_rx),
                              on_recv(frame_rx));
  }
};

TEST(Select, FixedStartTakesTheFirstReadySourceInCyclicOrder) {
  struct Case {
    std::vector<std::size_t> ready;
    std::size_t start;
    std::size_t expected;
  };
  // A row holds the ready sources, the start and the expected index. {0, 2} from 3 finds 3 not
  // ready and wraps round to 0. {1} from 6 starts at 6 % 4 = 2 and passes 2, 3 and 0 before it
  // reaches 1.
  const Case cases[] = {
      {{2, 3}, 0, 2}, {{2, 3}, 2, 2}, {{2, 3}, 3, 3}, {{1, 3}, 2, 3}, {{0, 2}, 1, 2},
      {{0, 2}, 3, 0}, {{0, 1, 2, 3}, 1, 1}, {{3}, 0, 3}, {{0}, 1, 0}, {{1}, 6, 1},  // start taken modulo 4
  };
  Runtime rt(2);
  for (const auto& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + ", expected " + std::to_string(c.expected));
    Sources s;
    for (auto i : c.ready) s.make_ready(i);
    EXPECT_EQ(run(rt, s.select_once(StartPicker::fixed(c.start))), c.expected);
    // select looked but took nothing.
    EXPECT_EQ(s.out_rx.size(), std::size_t(std::count(c.ready.begin(), c.ready.end(), 2)));
    EXPECT_EQ(s.frame_rx.size(), std::size_t(std::count(c.ready.begin(), c.ready.end(), 3)));
  }
}

TEST(Select, RandomStartServesEveryReadySource) {
  Runtime rt(2);
  Sources s;
  for (std::size_t i = 0; i < 4; ++i) s.make_ready(i);
  std::array<int, 4> counts{};
  run(rt, [&]() -> awaitable<void> {
    StartPicker pick;  // the real random draw
    for (int k = 0; k < 800; ++k) {
      auto i = co_await s.select_once(pick);
      ++counts.at(i);
      // Taking from a chosen queue and refilling keeps every source ready.
      if (i == 2) (void)s.out_rx.try_recv(), (void)s.out_tx.try_send("again");
      if (i == 3) (void)s.frame_rx.try_recv(), (void)s.frame_tx.try_send("again");
    }
  }());
  // With 800 draws at 1 in 4 the standard deviation is about 12, so 120 lies more than six
  // deviations below the mean and a false failure is very unlikely.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(counts[i], 120) << "source " << i;  // ~200 expected each
}

TEST(Select, InjectedPickerIsDrawnOnEveryLook) {
  Runtime rt(2);
  Sources s;
  for (std::size_t i = 0; i < 4; ++i) s.make_ready(i);
  // select_once takes the picker by value, so its copies must share one list for the count to go
  // on between calls.
  auto draws = std::make_shared<std::vector<std::size_t>>();
  StartPicker round_robin([draws](std::size_t n) {
    draws->push_back(n);
    // Gives 0, 1, 2, ... 7 in turn, which modulo 4 starts at source 0, 1, 2, 3 and then again from
    // 0.
    return draws->size() - 1;
  });
  std::vector<std::size_t> picked;
  run(rt, [&]() -> awaitable<void> {
    for (int k = 0; k < 8; ++k) picked.push_back(co_await s.select_once(round_robin));
  }());
  EXPECT_EQ(picked, (std::vector<std::size_t>{0, 1, 2, 3, 0, 1, 2, 3}));
  // With everything ready one look is enough, so eight selects draw eight times, and the picker is
  // told the number of sources, 4.
  EXPECT_EQ(*draws, std::vector<std::size_t>(8, 4));
}

TEST(Select, WaitsUntilASourceBecomesReady) {
  Runtime rt(2);
  struct Case {
    const char* name;
    std::size_t expected;
  };
  // Nothing is made ready for the first 10 ms, so select has to suspend and be woken. The last two
  // cases share index 3 because on_recv reports an item and the end alike.
  for (auto c : {Case{"token cancelled from a thread", 0}, Case{"deadline passes", 1},
                 Case{"outgoing text sent", 2}, Case{"frame arrives", 3}, Case{"frames queue closes", 3}}) {
    SCOPED_TRACE(c.name);
    Sources s;
    const std::string name = c.name;
    if (name == "deadline passes") s.deadline = Clock::now() + 30ms;
    auto begin = Clock::now();
    std::thread poke([&] {
      std::this_thread::sleep_for(10ms);
      if (name == "token cancelled from a thread") s.token.cancel();
      if (name == "outgoing text sent") {
        ASSERT_TRUE(s.out_tx.send_blocking("hello"));
      }
      if (name == "frame arrives") {
        ASSERT_TRUE(s.frame_tx.send_blocking("frame"));
      }
      if (name == "frames queue closes") s.frame_tx.reset();
    });
    EXPECT_EQ(run(rt, s.select_once(StartPicker())), c.expected);
    // The thread refers to s and name, so it must end before they go out of scope.
    poke.join();
    if (c.expected == 1) {
      EXPECT_GE(Clock::now() - begin, 30ms);
    }
  }
}

TEST(Select, ClosedQueueWatchedForItemsDropsOut) {
  Runtime rt(2);
  auto [tx, rx] = channel<int>(2);
  tx.reset();
  // on_recv: the end of the queue is an outcome.
  EXPECT_EQ(run(rt, select(StartPicker::fixed(0), on_recv(rx))), 0u);
  // on_item: a closed and empty queue is left out; the others are still awaited.
  auto begin = Clock::now();
  // A source that drops out keeps its place in the numbering: the deadline is still reported as 1.
  EXPECT_EQ(run(rt, select(StartPicker::fixed(0), on_item(rx), on_deadline(Clock::now() + 20ms))), 1u);
  EXPECT_GE(Clock::now() - begin, 20ms);
  // Nothing left to wait for.
  EXPECT_EQ(run(rt, select(StartPicker::fixed(0), on_item(rx))), select_none);
}

TEST(Select, SelectLosingATimeoutRaceStaysUsable) {
  Runtime rt(2);
  Sources s;
  for (int k = 0; k < 50; ++k) {
    // Each round starts a wait on the four sources and gives it up. Whatever the wait left behind
    // on the token or the queues would build up over the 50 rounds.
    auto r = run(rt, with_timeout(std::chrono::microseconds(200), s.select_once(StartPicker())));
    EXPECT_FALSE(r.has_value());
  }
  // Still works afterwards, and a later item is seen.
  ASSERT_EQ(s.frame_tx.try_send("late"), TrySend::sent);
  EXPECT_EQ(run(rt, s.select_once(StartPicker())), 3u);
}

// The loop of a connection task: token, outgoing queue and incoming frames (from a reader task that
// keeps the one read outstanding), plus a deadline. On cancellation it writes out what is queued.
TEST(Select, ConnectionLoopWritesOutQueuedTextsWhenCancelled) {
  Runtime rt(4);
  CancellationToken token;
  auto [out_tx, out_rx] = channel<std::string>(16);
  auto [frame_tx, frame_rx] = channel<std::string>(16);
  // Guards written, events and end_reason, which the task fills and the test body reads.
  std::mutex mu;
  std::vector<std::string> written, events;
  std::string end_reason;
  std::atomic<bool> ended{false};
  auto count = [&](const std::vector<std::string>& v) {
    std::lock_guard lk(mu);
    return v.size();
  };

  // The receivers move into the task, which is from then on their only reader.
  rt.spawn([&, token, out_rx = std::move(out_rx), frame_rx = std::move(frame_rx)]() mutable -> awaitable<void> {
    StartPicker pick;
    const auto session_end = Clock::now() + 5s;
    auto finish = [&](std::string why) {
      std::lock_guard lk(mu);
      end_reason = std::move(why);
      ended = true;
    };
    for (;;) {
      switch (co_await select(pick, on_cancel(token), on_deadline(session_end), on_item(out_rx),
                              on_recv(frame_rx))) {
        // The inner braces release mu before finish() locks it again. std::mutex is not recursive,
        // so without them the task would block on itself.
        case 0: {
          auto rest = out_rx.drain();  // write out what is still queued
          std::lock_guard lk(mu);
          for (auto& text : rest) written.push_back(std::move(text));
        }
          finish("cancelled");
          co_return;
        case 1:
          finish("timed out");
          co_return;
        case 2: {
          // on_item reports this queue only when it holds an item, and nobody else receives from
          // it, so the item is there to be taken.
          auto text = *out_rx.try_recv().item;
          co_await sleep_for(100us);  // the write
          // Locked only after the wait above, so that mu is not held while the task is suspended.
          std::lock_guard lk(mu);
          written.push_back(std::move(text));
          break;
        }
        case 3: {
          // on_recv fires at the end of the queue as well, so the status must be checked before
          // the item is used.
          auto f = frame_rx.try_recv();
          if (f.status == TryRecvStatus::closed) {
            finish("closed");
            co_return;
          }
          std::lock_guard lk(mu);
          events.push_back(*f.item);
          break;
        }
      }
    }
  });

  ASSERT_TRUE(frame_tx.send_blocking("f1"));
  ASSERT_TRUE(out_tx.send_blocking("o1"));
  // Waiting for o1 and f1 here makes sure that both are recorded before the cancel.
  ASSERT_TRUE(eventually([&] { return count(written) == 1 && count(events) == 1; }));
  // Cancel with texts still queued: they are all written before the loop ends.
  ASSERT_EQ(out_tx.try_send("abort"), TrySend::sent);
  ASSERT_EQ(out_tx.try_send("after"), TrySend::sent);
  // The loop may still take "abort" as an ordinary item before it notices the token. The drain
  // then writes the rest, so the order in written is the same either way.
  token.cancel();
  ASSERT_TRUE(eventually([&] { return ended.load(); }));
  std::lock_guard lk(mu);
  EXPECT_EQ(end_reason, "cancelled");
  EXPECT_EQ(events, std::vector<std::string>{"f1"});
  EXPECT_EQ(written, (std::vector<std::string>{"o1", "abort", "after"}));
}

}  // namespace
}  // namespace tavrin::async::test
