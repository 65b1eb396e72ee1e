/*
 * These tests drive the send, connect and disconnect commands of the chat WebSocket against a bare
 * KavelWsHandle, with no socket and no connection task. attach_queue stands in for a successful
 * connect: it stores a sender in the handle and gives the receiver to the test, which then plays
 * the part of the task by taking texts or dropping the receiver. A send goes in at once or waits
 * for a slot, and finish or run_now settles it into a Status. The handle's shared state is a
 * cancel token, the stored sender and a generation counter, and the tests look at all three after
 * failures and disconnects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/async/async.hpp"
#include "kavel_ws/kavel_ws.hpp"

namespace {

using namespace tavrin;
using kavel_ws::KavelWsHandle;
using kavel_ws::Outgoing;

// Puts a queue of our own into the handle, as a connect would, without starting a task.
async::Receiver<std::string> attach_queue(KavelWsHandle& h) {
  // The capacity must be the real one, because the tests below count on exactly 64 free slots.
  auto [tx, rx] = async::channel<std::string>(kavel_ws::kOutgoingCapacity);
  auto g = h.outgoing().lock();
  **g = std::move(tx);
  return std::move(rx);
}

// The counters are atomic because these coroutines run on several runtime threads at once. They
// must outlive the runtime's work, so the tests declare them as locals and shut the runtime down
// before returning.
boost::asio::awaitable<void> finish(async::NowOrLater<Status> send, std::atomic<int>* ok, std::atomic<int>* failed) {
  Status s = co_await async::settle(std::move(send));
  ++*(s ? ok : failed);
}

TEST(KavelWsSend, TextsKeepTheOrderOfTheCallsAlsoWhileTheQueueIsFull) {
  KavelWsHandle h;
  auto rx = attach_queue(h);
  async::Runtime rt(4);
  std::atomic<int> ok{0}, failed{0};
  constexpr int kTexts = 300;
  int answered_at_once = 0;
  for (int i = 0; i < kTexts; ++i) {
    // The call itself must fix the place of the text. The coroutine that waits for it starts later
    // on one of four threads, so an order taken from the coroutines would vary from run to run.
    auto sent = kavel_ws::kavel_ws_send(h, "t" + std::to_string(i));
    // Nothing is taken from the queue yet: the first 64 go in at once, the rest must wait.
    EXPECT_EQ(sent.ready(), i < 64) << i;
    answered_at_once += sent.ready();
    rt.spawn(finish(std::move(sent), &ok, &failed));
  }
  EXPECT_EQ(answered_at_once, 64);

  std::vector<std::string> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The deadline turns a lost text into a failed size check instead of a hang.
  while (got.size() < kTexts && std::chrono::steady_clock::now() < until) {
    auto r = rx.try_recv();
    if (r.status == async::TryRecvStatus::item) {
      got.push_back(std::move(*r.item));
      // Let the waiting sends race for the freed slot.
      if (got.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ASSERT_EQ(got.size(), static_cast<size_t>(kTexts));
  // Text 64 is the first that had to wait, so a send that overtakes another shows up from that
  // index on.
  for (int i = 0; i < kTexts; ++i) ASSERT_EQ(got[i], "t" + std::to_string(i));
  while (ok.load() < kTexts && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ok.load(), kTexts);
  EXPECT_EQ(failed.load(), 0);
  rt.shutdown();
}

TEST(KavelWsSend, WaitingSendsFailOnceTheTaskIsGone) {
  KavelWsHandle h;
  auto rx = attach_queue(h);
  async::Runtime rt(2);
  std::atomic<int> ok{0}, failed{0};
  // With 64 slots and nobody taking texts, 64 of the 70 sends succeed and 6 stay waiting. Both
  // numbers below follow from the capacity.
  for (int i = 0; i < 70; ++i) rt.spawn(finish(kavel_ws::kavel_ws_send(h, "t"), &ok, &failed));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ok.load() < 64 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ok.load(), 64);
  // Dropping the receiver must wake the waiting sends with an error; the 64 accepted ones have
  // already reported success and stay counted as ok.
  rx.reset();  // the task has ended
  while (failed.load() < 6 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(failed.load(), 6);
  // Fresh counters keep this send apart from the six failures above. The stored sender is still in
  // the handle, so this covers a send into a queue whose receiver has gone.
  std::atomic<int> later_ok{0}, later_failed{0};
  rt.spawn(finish(kavel_ws::kavel_ws_send(h, "late"), &later_ok, &later_failed));
  while (later_failed.load() < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(later_failed.load(), 1);
  rt.shutdown();
}

// The outcome of a send that completes without waiting.
Status run_now(async::NowOrLater<Status> sent) {
  if (sent.ready()) return sent.take_now();
  async::Runtime rt(1);
  std::atomic<bool> done{false};
  Status out = err("not run");
  // The coroutine writes to locals of this function by reference, so the function may not return
  // before done is set. Writing out before done makes the later read of out well ordered.
  rt.spawn([&]() -> boost::asio::awaitable<void> {
    out = co_await async::settle(std::move(sent));
    done = true;
  });
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  rt.shutdown();
  return out;
}

TEST(KavelWsHandle, PoisonedLocksFailTheCommandsAndTheCounterStaysAdvanced) {
  const std::string poisoned(async::kPoisonedLock);
  {
    KavelWsHandle h;
    // The URL used next passes the URL check, so the error can only come from the lock. The
    // counter still reads 1 afterwards, because it is raised before the cancel lock is taken, and
    // the failed disconnect raises it again to 2.
    h.cancel().lock()->poison();
    EXPECT_EQ(kavel_ws::kavel_ws_connect(fw::AppHandle{}, h, "ws://localhost:1/").error(), poisoned);
    EXPECT_EQ(h.generation()->load(), 1u);
    EXPECT_EQ(kavel_ws::kavel_ws_disconnect(h).error(), poisoned);
    EXPECT_EQ(h.generation()->load(), 2u);
    // A refused URL changes nothing, not even the counter.
    EXPECT_EQ(kavel_ws::kavel_ws_connect(fw::AppHandle{}, h, "ws://example.com/").error(),
              "WebSocket scheme not allowed: ws://example.com");
    EXPECT_EQ(h.generation()->load(), 2u);
    // The poisoned cancel lock does not matter to a send: it looks at the outgoing slot, which is
    // empty here.
    EXPECT_EQ(run_now(kavel_ws::kavel_ws_send(h, "x")).error(), "community chat not connected");
  }
  {
    KavelWsHandle h;
    auto rx = attach_queue(h);
    h.outgoing().lock()->poison();
    EXPECT_EQ(run_now(kavel_ws::kavel_ws_send(h, "x")).error(), poisoned);
    EXPECT_EQ(kavel_ws::kavel_ws_connect(fw::AppHandle{}, h, "ws://localhost:1/").error(), poisoned);
    // The reset before the failure still dropped the stored sender: the queue is closed.
    EXPECT_TRUE(rx.senders_gone());
  }
}

TEST(KavelWsHandle, DisconnectCancelsTheTokenAndClosesTheQueue) {
  KavelWsHandle h;
  auto rx = attach_queue(h);
  // The clone shares its state with this token, so the cancellation can be seen here after the
  // handle has let go of its own copy.
  async::CancellationToken token;
  **h.cancel().lock() = token.clone();
  ASSERT_TRUE(kavel_ws::kavel_ws_disconnect(h).ok());
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_TRUE(rx.senders_gone());
  EXPECT_EQ(h.generation()->load(), 1u);
  // Disconnect empties the slot as well as cancelling, so no stale token is left in the handle.
  EXPECT_FALSE((*h.cancel().lock())->has_value());
  EXPECT_EQ(run_now(kavel_ws::kavel_ws_send(h, "x")).error(), "community chat not connected");
}

}  // namespace
