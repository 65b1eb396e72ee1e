/*
 * Exercises the bounded channel from both ends. Senders can try, wait in a coroutine, block a
 * thread or park a value with a callback; the receiver takes one item, a batch or the whole queue.
 * A value goes into the queue or, when that is full, waits until a receive frees a slot. Either
 * side can end the channel: dropping the receiver fails sends at once, while dropping the last
 * sender lets what is queued be received first. Outcomes of spawned tasks are kept in atomics,
 * because tasks run on another thread than the test body.
 */
#include "helpers.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::async::test {
namespace {

TEST(Channel, FullQueueBlocksTheSenderUntilASlotFrees) {
  Runtime rt(2);
  auto [tx, rx] = channel<int>(2);
  EXPECT_EQ(tx.try_send(1), TrySend::sent);
  EXPECT_EQ(tx.try_send(2), TrySend::sent);
  EXPECT_EQ(tx.try_send(99), TrySend::full);

  std::atomic<int> outcome{-1};
  // The task holds its own copy of the sender. outcome stays -1 until send completes, then becomes
  // 1 for queued or 0 for refused.
  rt.spawn([&, tx = tx]() -> awaitable<void> { outcome = (co_await tx.send(3)) ? 1 : 0; });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(outcome, -1) << "send must wait while the queue is full";
  EXPECT_EQ(rx.size(), 2u);

  // Taking 1 frees one of the two slots, which lets the waiting 3 in behind 2.
  auto first = rx.try_recv();
  ASSERT_EQ(first.status, TryRecvStatus::item);
  EXPECT_EQ(*first.item, 1);
  ASSERT_TRUE(eventually([&] { return outcome != -1; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(rx.drain(), (std::vector<int>{2, 3}));
}

TEST(Channel, DroppingTheReceiverFailsBlockedSenders) {
  Runtime rt(2);
  auto [tx, rx] = channel<std::string>(1);
  ASSERT_EQ(tx.try_send("queued"), TrySend::sent);

  std::atomic<int> coroutine_send{-1};
  rt.spawn([&, tx = tx]() -> awaitable<void> { coroutine_send = (co_await tx.send("waits")) ? 1 : 0; });
  std::atomic<int> thread_send{-1};
  std::thread plain([&, tx = tx] { thread_send = tx.send_blocking("waits too") ? 1 : 0; });

  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(coroutine_send, -1);
  EXPECT_EQ(thread_send, -1);
  // The reset has to come before the join: plain is blocked in send_blocking on a full queue and
  // returns only because the receiver goes away.
  rx.reset();
  plain.join();
  ASSERT_TRUE(eventually([&] { return coroutine_send != -1; }));
  EXPECT_EQ(coroutine_send, 0);
  EXPECT_EQ(thread_send, 0);
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.try_send("later"), TrySend::closed);
  // On a closed queue send completes with false instead of waiting.
  EXPECT_FALSE(run(rt, tx.send("later")));
}

TEST(Channel, LastSenderGoneClosesOnlyAfterQueuedItemsAreReceived) {
  Runtime rt(2);
  auto [tx, rx] = channel<int>(8);
  auto tx2 = tx;
  ASSERT_EQ(tx.try_send(1), TrySend::sent);
  ASSERT_EQ(tx2.try_send(2), TrySend::sent);
  tx.reset();
  EXPECT_FALSE(rx.senders_gone()) << "a copy is still alive";
  tx2.reset();
  EXPECT_TRUE(rx.senders_gone());
  // senders_gone() looks at the senders alone; finished() stays false here because 1 and 2 are
  // still queued.
  EXPECT_FALSE(rx.finished());

  auto got = run(rt, [&]() -> awaitable<std::vector<std::optional<int>>> {
    std::vector<std::optional<int>> out;
    // The third recv finds an empty queue without senders and completes with nullopt, the sign for
    // the end.
    for (int i = 0; i < 3; ++i) out.push_back(co_await rx.recv());
    co_return out;
  }());
  EXPECT_EQ(got, (std::vector<std::optional<int>>{1, 2, std::nullopt}));
  EXPECT_EQ(rx.try_recv().status, TryRecvStatus::closed);
}

TEST(Channel, ReceiverWaitingWhenTheLastSenderLeavesSeesTheEnd) {
  Runtime rt(2);
  auto [tx, rx] = channel<int>(4);
  std::atomic<int> state{0};  // 0 waiting, 1 got an item, 2 got the end
  rt.spawn([&]() -> awaitable<void> { state = (co_await rx.recv()) ? 1 : 2; });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(state, 0);
  Sender<int> moved = std::move(tx);  // a move is not a second sender
  // moved holds the one sender, so this reset ends the queue and must wake the receiver that is
  // already waiting.
  moved.reset();
  ASSERT_TRUE(eventually([&] { return state != 0; }));
  EXPECT_EQ(state, 2);
}

TEST(Channel, ClosingForSendersFailsWaitingAndLaterSendsAndKeepsWhatIsQueued) {
  Runtime rt(2);
  auto [tx, rx] = channel<std::string>(1);
  ASSERT_EQ(tx.try_send("queued"), TrySend::sent);
  std::atomic<int> waiting{-1};
  rt.spawn([&, copy = tx]() -> awaitable<void> { waiting = (co_await copy.send("waits")) ? 1 : 0; });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(waiting, -1);

  auto other = tx;
  other.close();  // any sender closes it for all
  ASSERT_TRUE(eventually([&] { return waiting != -1; }));
  EXPECT_EQ(waiting, 0);
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.try_send("later"), TrySend::closed);
  EXPECT_FALSE(tx.send_blocking("later"));

  // close() stops new sends only; the text queued before it can still be received.
  auto first = rx.try_recv();
  ASSERT_EQ(first.status, TryRecvStatus::item);
  EXPECT_EQ(*first.item, "queued");
  tx.reset();
  other.reset();
  // The task's closure holds a third sender, and waiting is set before that closure is destroyed.
  // The end can therefore show a little later, hence the polling.
  EXPECT_TRUE(eventually([&] { return rx.try_recv().status == TryRecvStatus::closed; }));
}

TEST(Channel, DrainTakesEverythingQueuedAndFreesWaitingSenders) {
  Runtime rt(2);
  auto [tx, rx] = channel<int>(2);
  ASSERT_EQ(tx.try_send(1), TrySend::sent);
  ASSERT_EQ(tx.try_send(2), TrySend::sent);
  std::atomic<bool> sent{false};
  rt.spawn([&, tx = tx]() -> awaitable<void> { sent = co_await tx.send(3); });
  std::this_thread::sleep_for(20ms);
  // One call takes both items without waiting for more; the freed slots then let the blocked send
  // of 3 finish.
  EXPECT_EQ(rx.drain(), (std::vector<int>{1, 2}));
  ASSERT_TRUE(eventually([&] { return sent.load(); }));
  EXPECT_EQ(rx.drain(), (std::vector<int>{3}));
  EXPECT_TRUE(rx.drain().empty());
  EXPECT_EQ(rx.try_recv().status, TryRecvStatus::empty);
}

// No Runtime is needed: the callbacks run inside the try_recv_some or close call that settles a
// parked send, so told can be a plain vector that is checked right after the call.
TEST(Channel, ParkedSendsGoInInOrderAsSlotsFreeAndFailWhenTheQueueStopsTakingSends) {
  auto [tx, rx] = channel<int>(2);
  std::vector<std::pair<int, bool>> told;  // (value, queued) as the callbacks say
  auto offer = [&, tx = tx](int v) { return tx.send_or_park(v, [&told, v](bool queued) { told.push_back({v, queued}); }); };
  EXPECT_EQ(offer(1), Offer::sent);
  EXPECT_EQ(offer(2), Offer::sent);
  EXPECT_EQ(offer(3), Offer::parked);
  EXPECT_EQ(offer(4), Offer::parked);
  EXPECT_EQ(offer(5), Offer::parked);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(tx.try_send(9), TrySend::full) << "a later send may not pass the parked ones";

  std::vector<int> got;
  EXPECT_EQ(rx.try_recv_some(got, 1), TryRecvStatus::item);
  EXPECT_EQ(got, (std::vector<int>{1}));
  EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{3, true}}));
  // The limit is 8 but only 2 and 3 come out. The parked 4 and 5 move into the two freed slots and
  // are left for the next receive.
  EXPECT_EQ(rx.try_recv_some(got, 8), TryRecvStatus::item);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{3, true}, {4, true}, {5, true}}));

  EXPECT_EQ(offer(6), Offer::parked);  // 4 and 5 fill the queue
  tx.close();
  EXPECT_EQ(told.back(), (std::pair<int, bool>{6, false}));
  EXPECT_EQ(offer(7), Offer::closed);
  // The four calls are for 3, 4, 5 and 6; offer(7) reports its refusal through the return value
  // alone.
  EXPECT_EQ(told.size(), 4u) << "a refused send is not called back";
  EXPECT_EQ(rx.drain(), (std::vector<int>{4, 5}));
}

TEST(Channel, ParkedSendsKeepTheQueueOpenAfterTheLastSenderLeaves) {
  auto [tx, rx] = channel<int>(1);
  bool queued = false;
  ASSERT_EQ(tx.send_or_park(1, [](bool) {}), Offer::sent);
  ASSERT_EQ(tx.send_or_park(2, [&](bool q) { queued = q; }), Offer::parked);
  tx.reset();
  // The parked 2 still counts as a send to come, so the queue must not end before it has gone in.
  EXPECT_FALSE(rx.senders_gone());
  std::vector<int> got;
  EXPECT_EQ(rx.try_recv_some(got, 4), TryRecvStatus::item);
  EXPECT_TRUE(queued);
  // The first batch gave 1 and let 2 in, this one gives 2, and the next finds nothing queued,
  // nothing parked and no sender.
  EXPECT_EQ(rx.try_recv_some(got, 4), TryRecvStatus::item);
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_EQ(rx.try_recv_some(got, 4), TryRecvStatus::closed);
}

TEST(Channel, RejectsZeroCapacity) { EXPECT_THROW(channel<int>(0), std::invalid_argument); }

TEST(Channel, ManySendersOnThreadsAndTasksLoseNothingAndKeepEachSendersOrder) {
  Runtime rt(4);
  constexpr int kPerSender = 2000, kThreads = 3, kTasks = 3;
  auto [tx, rx] = channel<std::pair<int, int>>(16);

  std::vector<std::thread> threads;
  for (int s = 0; s < kThreads; ++s) {
    threads.emplace_back([tx = tx, s] {
      for (int i = 0; i < kPerSender; ++i) ASSERT_TRUE(tx.send_blocking({s, i}));
    });
  }
  for (int s = kThreads; s < kThreads + kTasks; ++s) {
    rt.spawn([tx = tx, s]() -> awaitable<void> {
      for (int i = 0; i < kPerSender; ++i) {
        // Values 0, 3, 6, ... use try_send with a retry, the others the waiting send, so both
        // routes compete for the same 16 slots. The sleep in the retry lets other tasks run.
        if (i % 3 == 0) {
          while (tx.try_send({s, i}) == TrySend::full) co_await sleep_for(std::chrono::microseconds(50));
        } else {
          co_await tx.send({s, i});
        }
      }
    });
  }
  // The test's own sender must go: the receive loop below ends on nullopt, which comes only when
  // the copies in the threads and tasks are gone too.
  tx.reset();

  auto counts = run(rt, [&]() -> awaitable<std::map<int, int>> {
    std::map<int, int> next;
    while (auto item = co_await rx.recv()) {
      auto [s, i] = *item;
      // next[s] starts at 0 for a new sender and then holds the number due next, so a lost,
      // repeated or reordered item shows as a mismatch.
      EXPECT_EQ(next[s], i) << "sender " << s;
      next[s] = i + 1;
    }
    co_return next;
  }(), 30s);
  for (auto& t : threads) t.join();
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(kThreads + kTasks));
  for (auto [s, n] : counts) EXPECT_EQ(n, kPerSender) << "sender " << s;
}

// A receive that loses a timeout race must leave the item for the next receive. Items are sent at
// moments scattered around the time limit so that both orders happen. Raced both by with_timeout
// and by Asio's own `||` (which throws away the loser's result).
awaitable<std::optional<std::optional<int>>> recv_with_timeout(Receiver<int>& rx, Clock::duration d) {
  co_return co_await with_timeout(d, rx.recv());
}
awaitable<std::optional<std::optional<int>>> recv_or_timer(Receiver<int>& rx, Clock::duration d) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto r = co_await (rx.recv() || sleep_for(d));
  // There are two layers of optional: an empty outer one means the timer won, and a filled outer
  // one with an empty inner one means the queue has ended.
  if (r.index() == 0) co_return std::get<0>(std::move(r));
  co_return std::nullopt;
}

TEST(Channel, TimedOutReceiveNeverSwallowsAnItem) {
  using Racer = awaitable<std::optional<std::optional<int>>> (*)(Receiver<int>&, Clock::duration);
  for (Racer race : {Racer(recv_with_timeout), Racer(recv_or_timer)}) {
    Runtime rt(4);
    auto [tx, rx] = channel<int>(4);
    constexpr int kRounds = 400;
    // The thread owns the only sender, so its end closes the queue and stops the receive loop.
    std::thread sender([tx = std::move(tx)] {
      std::mt19937 gen(7);
      // Gaps average 750 us against a limit of 700 us, so receives win some races and lose others.
      std::uniform_int_distribution<int> us(0, 1500);
      for (int i = 0; i < kRounds; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(us(gen)));
        ASSERT_TRUE(tx.send_blocking(i));
      }
    });
    auto received = run(rt, [&]() -> awaitable<std::vector<int>> {
      std::vector<int> got;
      int timeouts = 0;
      for (;;) {
        auto r = co_await race(rx, std::chrono::microseconds(700));
        if (!r) {
          ++timeouts;
          continue;
        }
        if (!*r) break;  // closed
        got.push_back(**r);
      }
      EXPECT_GT(timeouts, 0);
      co_return got;
    }(), 30s);
    sender.join();
    std::vector<int> expected(kRounds);
    for (int i = 0; i < kRounds; ++i) expected[i] = i;
    // Comparing with 0 to 399 in order catches an item that a timeout dropped, doubled or moved.
    EXPECT_EQ(received, expected);
  }
}

TEST(Channel, TimedOutSendQueuesNothing) {
  Runtime rt(2);
  auto [tx, rx] = channel<int>(1);
  ASSERT_EQ(tx.try_send(1), TrySend::sent);
  auto r = run(rt, with_timeout(20ms, tx.send(2)));
  EXPECT_FALSE(r.has_value());
  // The drain empties the only slot, so a send of 2 that was still waiting could get in now.
  EXPECT_EQ(rx.drain(), (std::vector<int>{1}));
  EXPECT_EQ(rx.try_recv().status, TryRecvStatus::empty) << "the timed-out value must not arrive later";
}

}  // namespace
}  // namespace tavrin::async::test
