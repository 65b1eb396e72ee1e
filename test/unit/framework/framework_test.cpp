#include <gtest/gtest.h>

#include "framework/core/acl.hpp"
#include "framework/core/app.hpp"
#include "test_backend.hpp"

using namespace tavrin;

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
  cap.denied["plugin:window|minimize"] = {fw::ResolvedCommand{true, {"*"}, {}}};
  EXPECT_FALSE(cap.check("plugin:window|minimize", main).ok()) << "a deny wins";
}

namespace {
struct Counter {
  static inline int destroyed = 0;
  ~Counter() { ++destroyed; }
};
}  // namespace

TEST(StateRegistry, OneObjectPerTypeDestroyedAtClear) {
  Counter::destroyed = 0;
  {
    fw::StateRegistry r;
    r.manage(std::make_shared<Counter>());
    EXPECT_NE(r.try_get<Counter>(), nullptr);
    EXPECT_EQ(r.try_get<int>(), nullptr);
  }
  EXPECT_EQ(Counter::destroyed, 1);
}

TEST(StateRegistryDeathTest, SecondRegistrationOfATypeIsFatal) {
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
  auto r = core.make_responder([&](std::string e) { sent.push_back(std::move(e)); });
  EXPECT_EQ(core.pending_replies(), 1);
  r.resolve(json::Value("a"));
  r.reject("b");
  ASSERT_TRUE(test::drain_until(*shared, [&] { return core.pending_replies() == 0; }));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"ok":"a"})");
  EXPECT_EQ(fw::Responder::err_envelope("x \"y\""), R"({"err":"x \"y\""})");
}

TEST(AppCore, EventsKeepEmissionOrderAndHonourTheDeliveryCheck) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  fw::AppHandle app(&core);
  bool current = true;
  app.emit("a", json::Value(1));
  app.emit("b", json::Value::object({{"k", "</script>\u2028"}}), [&] { return current; });
  app.emit("c", json::Value(3), [&] { return current; });
  current = false;  // decided at delivery, not at emission
  test::drain_until(*shared, [] { return true; });
  ASSERT_EQ(shared->events.size(), 1u);
  EXPECT_EQ(shared->events[0].first, "a");
}

TEST(AppCore, UnknownAndRefusedRequestsGetTheFrameworkTexts) {
  auto shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {});
  std::vector<std::string> sent;
  auto sink = [&](std::string e) { sent.push_back(std::move(e)); };
  core.handle(fw::InvokeRequest{"nope", json::Value::object(), {"main", "main", true}}, core.make_responder(sink));
  core.handle(fw::InvokeRequest{"plugin:window|close", json::Value::object(), {"main", "main", true}},
              core.make_responder(sink));
  test::drain_until(*shared, [&] { return sent.size() == 2; });
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], R"({"err":"Command nope not found"})");
  EXPECT_EQ(sent[1], R"({"err":"Command plugin:window|close not allowed by ACL"})");
}
