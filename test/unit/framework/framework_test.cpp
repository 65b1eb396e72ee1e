/*
 * Exercises the framework core without a real window: scope patterns and permissions, the state
 * registry, command replies, event delivery with its backlog, and the search for a GPU. The tests
 * that need a core build it over a TestBackend and keep the backend's Shared record. Work posted
 * by the core waits in that record's queue until drain_until runs it on the test's own thread,
 * which so plays the main thread. Events and batch sizes are then read from the record. With
 * hold_deliveries set, batches are recorded but not reported as handed over until
 * release_deliveries, which keeps a backlog filled for as long as a test needs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/json/json.hpp"
#include "framework/core/acl.hpp"
#include "framework/core/app.hpp"
#include "framework/core/render_device.hpp"
#include "test_backend.hpp"

using namespace tavrin;

// The pattern must cover the whole text, so "main" does not match "main2". A '*' may stand for
// nothing, as "mailto:" and the empty text show.
TEST(Glob, MatchesLikeTheScopePatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},        {"main", "main2", false},         {"https://*", "https://x.test/a", true},
      {"https://*", "http://x", false}, {"mailto:*", "mailto:", true}, {"*", "", true},
      {"a*b*c", "aXXbYc", true},     {"a*b*c", "aXXbY", false},        {"?ain", "main", true},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

// Starts from an empty capability, where a command without an entry is refused. An allowed command
// still needs a matching window and a local caller; each refusal below changes just one of these.
TEST(Capability, AllowsOnlyListedCommandsFromTheLocalMainWindow) {
  fw::Capability cap;
  cap.allowed["plugin:window|minimize"] = {fw::ResolvedCommand{true, {"main"}, {}}};
  fw::Capability::Caller main{"main", "main", true};
  EXPECT_TRUE(cap.check("plugin:window|minimize", main).ok());
  auto refused = cap.check("plugin:window|set_background_color", main);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Command plugin:window|set_background_color not allowed by ACL");
  EXPECT_FALSE(cap.check("plugin:window|minimize", {"other", "other", true}).ok());
  EXPECT_FALSE(cap.check("plugin:window|minimize", {"main", "main", false}).ok()) << "remote content gets nothing";
  // The allow entry is still in place, so this refusal shows that the deny is what decides.
  cap.denied["plugin:window|minimize"] = {fw::ResolvedCommand{true, {"*"}, {}}};
  EXPECT_FALSE(cap.check("plugin:window|minimize", main).ok()) << "a deny wins";
}

namespace {
// The count is static and outlives each registry, so a test must reset it before relying on it.
struct Counter {
  static inline int destroyed = 0;
  ~Counter() { ++destroyed; }
};
}  // namespace

TEST(StateRegistry, OneObjectPerTypeDestroyedAtClear) {
  Counter::destroyed = 0;
  {
    // The registry holds the only reference to the object, so the end of this scope must bring the
    // count to exactly 1. Looking up a type that was not registered gives null and is not fatal.
    fw::StateRegistry r;
    r.manage(std::make_shared<Counter>());
    EXPECT_NE(r.try_get<Counter>(), nullptr);
    EXPECT_EQ(r.try_get<int>(), nullptr);
  }
  EXPECT_EQ(Counter::destroyed, 1);
}

TEST(StateRegistryDeathTest, SecondRegistrationOfATypeIsFatal) {
  // The statement runs in a child process, so the fatal exit does not end the test program; the
  // text is matched against what the child wrote to stderr.
  EXPECT_DEATH(
      {
        fw::StateRegistry r;
        r.manage(std::make_shared<int>(1));
        r.manage(std::make_shared<int>(2));
      },
      "already managed");
}

TEST(Responder, OnlyTheFirstReplyIsSent) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  std::vector<std::string> sent;
  // A responder counts as a pending reply from its creation until its answer has gone out, which
  // is what the drain below waits for.
  auto r = core.make_responder([&](std::string e) { sent.push_back(std::move(e)); });
  EXPECT_EQ(core.pending_replies(), 1);
  r.resolve(json::Value("a"));
  // Called before the queue is drained, so the second answer has to be discarded even while the
  // first may still be waiting.
  r.reject("b");
  ASSERT_TRUE(test::drain_until(*shared, [&] { return core.pending_replies() == 0; }));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"ok":"a"})");
  // The message is escaped as a JSON string, so quotes in it cannot end the envelope early.
  EXPECT_EQ(fw::Responder::err_envelope("x \"y\""), R"({"err":"x \"y\""})");
}

TEST(AppCore, EventsKeepEmissionOrderAndHonourTheDeliveryCheck) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  fw::AppHandle app(&core);
  bool current = true;
  app.emit("a", json::Value(1));
  // The check captures `current` by reference, so its result depends on when it is called.
  app.emit("b", json::Value::object({{"k", "</script>\u2028"}}), [&] { return current; });
  app.emit("c", json::Value(3), [&] { return current; });
  current = false;  // decided at delivery, not at emission
  // drain_until asks its condition only when the queue is empty, so a condition that is always
  // true means: run everything posted so far, then return.
  test::drain_until(*shared, [] { return true; });
  ASSERT_EQ(shared->events.size(), 1u);
  EXPECT_EQ(shared->events[0].first, "a");
}

TEST(AppCore, UnknownAndRefusedRequestsGetTheFrameworkTexts) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  std::vector<std::string> sent;
  auto sink = [&](std::string e) { sent.push_back(std::move(e)); };
  // Each request gets a responder of its own over the same sink, and the replies are expected in
  // request order.
  core.handle(fw::InvokeRequest{"nope", json::Value::object(), {"main", "main", true}}, core.make_responder(sink));
  core.handle(fw::InvokeRequest{"plugin:window|close", json::Value::object(), {"main", "main", true}},
              core.make_responder(sink));
  test::drain_until(*shared, [&] { return sent.size() == 2; });
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], R"({"err":"Command nope not found"})");
  EXPECT_EQ(sent[1], R"({"err":"Command plugin:window|close not allowed by ACL"})");
}

// Only neighbours of the same name are joined: a1 to a3 form one batch, b4 the next, and a6 a
// third. Joining a6 to the first batch would deliver it ahead of b4. The dropped a5 leaves neither
// an event nor an empty batch.
TEST(AppCore, AdjacentEventsOfOneNameGoOutAsOneBatchInEmissionOrder) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  fw::AppHandle app(&core);
  for (int i = 1; i <= 3; ++i) app.emit("a", json::Value(i));
  app.emit("b", json::Value(4));
  app.emit("a", json::Value(5), [] { return false; });  // dropped by its delivery check
  app.emit("a", json::Value(6));
  test::drain_until(*shared, [] { return true; });
  std::vector<std::string> got;
  for (auto& [name, payload] : shared->events) got.push_back(name + payload);
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "a2", "a3", "b4", "a6"}));
  EXPECT_EQ(shared->batches, (std::vector<std::size_t>{3, 1, 1}));
}

// Payloads written by the source itself go out as they are, one event each, counted one by one in
// the backlog until handed over; their one delivery check keeps or drops them all.
TEST(EventOutlet, PayloadsEmittedTogetherAreEventsOfTheirOwn) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  shared->hold_deliveries = true;
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  fw::AppHandle app(&core);
  fw::EventOutlet out(app, fw::BacklogLimits{4, 1 << 20});
  // With nothing undelivered and a limit of 4, three events held by the source leave room for one
  // more; four already reach the limit.
  EXPECT_TRUE(out.has_room_beside(3, 100));
  EXPECT_FALSE(out.has_room_beside(4, 0)) << "what the source still holds counts";
  auto batch = [&](std::initializer_list<const char*> payloads) {
    fw::EventBatch b = out.batch("m");
    for (const char* p : payloads) b.add_json(p);
    return b;
  };
  out.emit("m", batch({R"({"data":"a"})", R"({"data":"b"})"}), [] { return false; });
  out.emit("m", batch({R"({"data":"c"})", R"({"data":"d"})", R"({"data":"e"})"}));
  // Both batches are counted, 2 + 3, which goes past the limit of 4: emit does not refuse or wait,
  // so a source has to ask for room beforehand.
  EXPECT_EQ(out.backlog().undelivered(), 5u);
  EXPECT_FALSE(out.has_room());
  test::drain_until(*shared, [] { return true; });
  std::vector<std::string> got;
  for (auto& [name, payload] : shared->events) got.push_back(name + payload);
  EXPECT_EQ(got, (std::vector<std::string>{R"(m{"data":"c"})", R"(m{"data":"d"})", R"(m{"data":"e"})"}));
  // Deliveries are still held here, so the drop from 5 to 3 comes from the failed check alone.
  EXPECT_EQ(out.backlog().undelivered(), 3u) << "the dropped ones are released at once";
  shared->release_deliveries();
  EXPECT_EQ(out.backlog().undelivered(), 0u);
  EXPECT_EQ(out.backlog().undelivered_bytes(), 0u);
}

// A batch's text is what the backend hands on: the payloads in the backend's framing, also after
// batches were joined; each payload stays addressable.
TEST(EventBatch, PayloadsGoIntoTheBackendsTextAsWritten) {
  struct Case {
    const char* name;
    // Null selects the JSON array form. Its text carries the opening bracket and the commas but no
    // closing bracket.
    std::shared_ptr<const fw::EventFraming> framing;
    const char* text;
  } cases[] = {
      {"a JSON array (the window's)", nullptr, R"([1,{"a":"b"},"c")"},
      {"one line each (the headless program's)",
       std::make_shared<const fw::EventFraming>(fw::EventFraming{"<", "<", ">\n"}), "<1>\n<{\"a\":\"b\"}>\n<\"c\">\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fw::EventBatch first(c.framing);
    first.add_json("1");
    fw::EventBatch second(c.framing);
    second.add([](std::string& out) { json::dump_into(out, json::Value::object({{"a", "b"}})); });
    second.add_json(R"("c")");
    // Appending empties `second` and its payloads follow on, so they become payloads 1 and 2 of
    // `first`.
    first.append(std::move(second));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(first.text(), c.text);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.payload(0), "1");
    EXPECT_EQ(first.payload(1), R"({"a":"b"})");
    EXPECT_EQ(first.payload(2), R"("c")");
    // Counts the payloads without their framing, so both forms give the same sum; the quotes of
    // "c" belong to the payload.
    EXPECT_EQ(first.payload_bytes(), 1u + 9u + 3u);
  }
}

TEST(EventBacklog, FullAtEitherLimitUntilSomeIsDelivered) {
  struct Case {
    const char* name;
    // Each list must reach a limit with its last event and not before, since room is checked ahead
    // of every one. For 700 and 400 the first stays under 1000 and the second makes 1100;
    // delivering the 700 leaves 400. An event of 5000 is still taken by an empty backlog,
    // otherwise it could not be sent at all.
    std::vector<std::size_t> sizes;  // payload bytes of the events emitted; full after the last
  } cases[] = {
      {"by count", std::vector<std::size_t>(4, 10)},
      {"by bytes", {700, 400}},
      {"one event above the byte limit", {5000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fw::EventBacklog b(fw::BacklogLimits{4, 1000});
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_TRUE(b.has_room()) << "before event " << i;
      b.added(c.sizes[i]);
    }
    EXPECT_FALSE(b.has_room());
    // The bytes given here must be those passed to added() for the same event, or the two totals
    // drift apart.
    b.delivered(1, c.sizes[0]);
    EXPECT_TRUE(b.has_room());
  }
}

// A source that takes the next item only while its outlet has room: with the page holding every
// delivery, it stops at the limit and reads on once the page has caught up; nothing is lost or
// reordered.
TEST(EventOutlet, ASourceWaitsForThePageAndLosesNothing) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  shared->hold_deliveries = true;
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  fw::AppHandle app(&core);
  constexpr int kItems = 200;
  // The capacity equals the number of items, so all sends succeed before anything reads.
  auto [tx, rx] = async::channel<int>(kItems);
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(tx.try_send(i), async::TrySend::sent);
  // Closes the sending side. Once the queued items are read, try_recv no longer returns an item
  // and the loop below ends.
  tx.reset();
  std::atomic<int> taken{0};
  std::atomic<bool> finished{false};
  fw::EventOutlet out(app, fw::BacklogLimits{16, 1 << 20});
  // The lambda captures nothing: the closure is a temporary that is gone after this statement,
  // while parameters live in the coroutine's frame. The two atomics are passed as references to
  // the test's locals.
  app.spawn([](fw::EventOutlet out, async::Receiver<int> rx, std::atomic<int>& taken,
               std::atomic<bool>& finished) -> boost::asio::awaitable<void> {
    for (;;) {
      // Receiving is only waited for under the condition that the outlet has room. The item itself
      // is taken by try_recv afterwards, so while the outlet is full it stays in the channel.
      co_await async::select(async::StartPicker::fixed(0), async::when(out.room(), async::on_recv(rx)));
      auto next = rx.try_recv();
      if (next.status != async::TryRecvStatus::item) break;
      ++taken;
      out.emit("item", json::Value(*next.item));
    }
    finished = true;
  }(out, std::move(rx), taken, finished));

  // Plays the main thread for up to `limit`, or until `until` holds.
  auto pump = [&](std::chrono::milliseconds limit, const std::function<bool()>& until) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !until()) {
      test::drain_until(*shared, [] { return true; });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  // Until the source is held back (or done), then a little longer to show that it stays put.
  auto settle = [&] {
    pump(std::chrono::seconds(5), [&] { return finished || !out.has_room(); });
    pump(std::chrono::milliseconds(20), [] { return false; });
  };
  settle();
  EXPECT_EQ(taken.load(), 16) << "the source stops at the limit while the page holds every delivery";
  // Each round frees at most 16 places: after the first 16 items, the other 184 need 12 rounds.
  // The bound of 100 only stops a source that makes no progress.
  for (int round = 0; round < 100 && !finished; ++round) {
    shared->release_deliveries();
    settle();
    EXPECT_LE(out.backlog().undelivered(), 16u);
  }
  // The source can finish while its last events, 200 - 12 * 16 = 8 of them, are still held, so
  // they are released before the backlog is expected to be empty.
  shared->release_deliveries();
  ASSERT_TRUE(finished.load());
  ASSERT_EQ(shared->events.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(shared->events[i].second, std::to_string(i));
  EXPECT_EQ(out.backlog().undelivered(), 0u);
}

TEST(RenderDevice, OnlyARenderNodeWithoutSoftwareGlCountsAsAGpu) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time apart; removing the directory first clears
  // what an earlier process with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("tavrin-render-device-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Each call makes a fresh numbered directory, so no case sees another's entries. Plain files are
  // enough, as the check accepts them by name.
  auto dri = [&](std::initializer_list<const char*> entries) {
    static int n = 0;
    fs::path dir = root / std::to_string(n++);
    fs::create_directories(dir);
    for (const char* e : entries) std::ofstream(dir / e).put('x');
    return dir;
  };
  const fs::path with_node = dri({"card0", "renderD128"});
  struct Case {
    fs::path dir;
    // Null stands for an unset variable. The empty text, "0" and "false" leave the GPU in use;
    // "1", "TRUE", "yes" and "y" rule it out although the render node is there.
    const char* software;
    bool gpu;
  } cases[] = {
      {with_node, nullptr, true},
      {with_node, "0", true},
      {with_node, "false", true},
      {with_node, "", true},
      {with_node, "1", false},
      {with_node, "TRUE", false},
      {with_node, "yes", false},
      {with_node, "y", false},
      {dri({"card0"}), nullptr, false},  // a display device alone renders nothing for a client
      {dri({}), nullptr, false},
      {root / "missing", nullptr, false},
  };
  for (const auto& c : cases) {
    // A directory that does not exist must give false like an empty one, without throwing.
    EXPECT_EQ(fw::gpu_rendering_available(c.dir, c.software), c.gpu)
        << c.dir << " LIBGL_ALWAYS_SOFTWARE=" << (c.software ? c.software : "(unset)");
  }
  fs::remove_all(root);
}
