// The plugin "speech" as the page's recognition class calls it: replies, and the events of each
// session in order.
#include "framework/speech/speech_plugin.hpp"

#include <gtest/gtest.h>

#include "../framework/test_backend.hpp"
#include "test_audio.hpp"

using namespace tavrin;

namespace {

// Runs the plugin on an AppCore over a test backend and calls it as a page would. Replies arrive
// through a responder in `replies` and events gather in shared->events, so a test waits for either
// by draining the backend until its condition holds. The order of the members matters: core is
// built from shared, and app points at core.
struct Harness {
  std::shared_ptr<test::TestBackend::Shared> shared = std::make_shared<test::TestBackend::Shared>();
  fw::AppCore core{fw::AppContext{}, std::make_unique<test::TestBackend>(shared), {}};
  fw::AppHandle app{&core};
  std::unique_ptr<fw::Plugin> plugin;
  std::vector<std::string> replies;

  explicit Harness(fw::speech::SpeechOptions options = {})
      : plugin(fw::speech::make_speech_plugin(std::make_shared<fw::speech::SpeechService>(std::move(options)))) {}

  // Calls a command and returns its reply envelope.
  std::string call(const std::string& command, json::Value args) {
    // Counted before invoke(), so that a reply given during the call itself is also seen as new.
    std::size_t before = replies.size();
    fw::PluginCall c{command, std::move(args), {"main", "main", true}, nullptr};
    plugin->invoke(app, std::move(c), core.make_responder([this](std::string e) { replies.push_back(std::move(e)); }));
    EXPECT_TRUE(test::drain_until(*shared, [&] { return replies.size() > before; }));
    // Without a new reply the result is empty, never the reply of an earlier call; the expectation
    // above has then already failed the test.
    return replies.size() > before ? replies.back() : "";
  }

  // The events of one session so far, as "type" or "type:detail".
  std::vector<std::string> events(const std::string& session) {
    // Built anew from the whole event log on each call, so a later call can return more. A final
    // result with the transcript "hi" becomes "result:final:hi", an error "no-speech" becomes
    // "error:no-speech", and other types stay as they are. Each payload is parsed before its event
    // name is looked at, so all of them have to be JSON.
    std::vector<std::string> out;
    for (const auto& [name, payload] : shared->events) {
      auto e = json::Value::parse(payload);
      if (name != fw::speech::kSpeechEvent || e["session"] != session) continue;
      std::string type = e["type"].get<std::string>();
      if (type == "result") type += std::string(e["final"].get<bool>() ? ":final:" : ":interim:") + e["transcript"].get<std::string>();
      if (type == "error") type += ":" + e["error"].get<std::string>();
      out.push_back(type);
    }
    return out;
  }
  bool wait_for_end(const std::string& session) {
    return test::drain_until(
        *shared,
        [&] {
          // An empty list means that nothing has been reported yet, and back() may not be called
          // on it.
          auto e = events(session);
          return !e.empty() && e.back() == "end";
        },
        240000);
  }
  // The prefix "result:final:" is 13 characters long, so substr(13) leaves just the transcript.
  std::vector<std::string> finals(const std::string& session) {
    std::vector<std::string> out;
    for (const auto& e : events(session))
      if (e.rfind("result:final:", 0) == 0) out.push_back(e.substr(13));
    return out;
  }
};

json::Value args(std::initializer_list<std::pair<const std::string, json::Value>> members) {
  // Starts as an empty object, so args({}) is an object without members and not a null value.
  json::Value v = json::Value::object();
  for (const auto& [k, value] : members) v[k] = value;
  return v;
}

}  // namespace

// Each row breaks one rule: a session that is absent, a number, has a space or is 65 characters
// long (one over the limit), then options of the wrong type beside a good session, and last a
// command the plugin does not have.
TEST(SpeechPlugin, RefusesIllFormedCallsWithTheArgumentText) {
  Harness h;
  struct Case {
    const char* command;
    json::Value args;
    const char* error;
  };
  const std::string session_text = "expected a session id (1 to 64 letters, digits or dashes)";
  const Case cases[] = {
      {"start", args({}), "invalid args `session` for command `start`: "},
      {"start", args({{"session", 7}}), "invalid args `session` for command `start`: "},
      {"stop", args({{"session", "a b"}}), "invalid args `session` for command `stop`: "},
      {"abort", args({{"session", std::string(65, 'a')}}), "invalid args `session` for command `abort`: "},
      {"start", args({{"session", "s"}, {"lang", 1}}), "invalid args `lang` for command `start`: expected a string"},
      {"start", args({{"session", "s"}, {"continuous", "yes"}}),
       "invalid args `continuous` for command `start`: expected a boolean"},
      {"start", args({{"session", "s"}, {"interimResults", 0}}),
       "invalid args `interimResults` for command `start`: expected a boolean"},
      {"listen", args({{"session", "s"}}), fw::kNotSupported},
  };
  for (const auto& c : cases) {
    std::string expected = c.error;
    // Rows about the session end in ": " and get the shared text here; the others already hold the
    // whole message. The first row thus expects "invalid args `session` for command `start`:
    // expected a session id (1 to 64 letters, digits or dashes)".
    if (expected.ends_with(": ")) expected += session_text;
    EXPECT_EQ(h.call(c.command, c.args), fw::Responder::err_envelope(expected)) << c.command << " " << c.args.dump();
  }
  EXPECT_TRUE(h.shared->events.empty()) << "nothing started";
  // Stopping or aborting a session that is not running does nothing.
  EXPECT_EQ(h.call("stop", args({{"session", "gone"}})), R"({"ok":null})");
  EXPECT_EQ(h.call("abort", args({{"session", "gone"}})), R"({"ok":null})");
}

TEST(SpeechPlugin, OnlyEnglishIsRecognised) {
  Harness h;
  // The language is no argument error: the call itself succeeds, and the refusal comes as events
  // of the session, with no "start" before them.
  EXPECT_EQ(h.call("start", args({{"session", "fr"}, {"lang", "fr-FR"}})), R"({"ok":null})");
  ASSERT_TRUE(h.wait_for_end("fr"));
  EXPECT_EQ(h.events("fr"), (std::vector<std::string>{"error:language-not-supported", "end"}));
}

// The test source: a recognition hears the file (a second start before its final result aborts
// the first, and the second hears the file from its start); once a final result came from it,
// later recognitions hear silence.
TEST(SpeechPlugin, TheTestSourceIsSaidOnceThenTheRoomIsQuiet) {
  test::AudioDir dir;
  fw::speech::SpeechOptions options;
  options.test_source = test::spoken_wav(dir.path, "turn", "send the weekly report");
  // The file's end is what ends it: a busy machine may be slower to the first words than a room.
  options.no_speech_timeout = std::chrono::minutes(1);
  Harness h(options);
  auto start = args({{"continuous", true}, {"interimResults", true}, {"lang", "en-US"}});
  start["session"] = "first";
  EXPECT_EQ(h.call("start", start), R"({"ok":null})");
  // The same id again is refused in the reply, while the running session goes on; only the start
  // under another id below ends it.
  EXPECT_EQ(h.call("start", start), R"({"err":"speech session first has already started"})");
  start["session"] = "second";
  // Sent without waiting for words: "first" must not have its final result yet, or the file would
  // count as said and "second" would hear silence.
  EXPECT_EQ(h.call("start", start), R"({"ok":null})");
  ASSERT_TRUE(h.wait_for_end("first"));
  auto first = h.events("first");
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[first.size() - 2], "error:aborted") << ::testing::PrintToString(first);
  EXPECT_TRUE(h.finals("first").empty());

  ASSERT_TRUE(h.wait_for_end("second"));
  auto second = h.finals("second");
  // One result although the session is continuous: the file holds a single sentence and its end
  // closes the session.
  ASSERT_EQ(second.size(), 1u) << ::testing::PrintToString(h.events("second"));
  EXPECT_NE(second[0].find("weekly report"), std::string::npos) << second[0];
  EXPECT_EQ(h.events("second").front(), "start");

  start["session"] = "third";
  EXPECT_EQ(h.call("start", start), R"({"ok":null})");
  // Waits for the first event so that the abort meets a running session; aborting one that is not
  // running does nothing, and "error:aborted" would not appear.
  ASSERT_TRUE(test::drain_until(*h.shared, [&] { return !h.events("third").empty(); }, 240000));
  EXPECT_EQ(h.call("abort", args({{"session", "third"}})), R"({"ok":null})");
  ASSERT_TRUE(h.wait_for_end("third"));
  EXPECT_EQ(h.events("third"), (std::vector<std::string>{"start", "error:aborted", "end"}));
}
