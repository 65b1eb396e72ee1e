/*
 * Commands are sent here through the application core to the dispatcher, as a page would send
 * them, and the JSON reply texts are compared. Rig builds a core on a test backend with its own
 * data directory; a reply arrives through a responder once drain_until has run the main thread's
 * queue. The tests cover the command table, argument errors, commands that run as tasks on the
 * runtime, and the shell error log on disk. Replies must come back on the thread that drains, so
 * the tests do their own draining instead of waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "../framework/test_backend.hpp"
#include "harness/harness_manager.hpp"
#include "kavel_ws/kavel_ws_handle.hpp"
#include "lib/dispatch.hpp"
#include "lib/error_log.hpp"

using namespace tavrin;

namespace {

// The backend's shared part is held here as well as by the backend, because call and the burst
// test drain the queue through it.
struct Rig {
  std::shared_ptr<test::TestBackend::Shared> shared = std::make_shared<test::TestBackend::Shared>();
  std::filesystem::path dir;
  std::unique_ptr<fw::AppCore> core;
  std::vector<std::string> replies;

  Rig() {
    // The process id separates test programs running side by side, and the object's address
    // separates rigs within one process.
    dir = std::filesystem::temp_directory_path() / ("tavrin-dispatch-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Process ids and addresses can come round again, so a directory left by an aborted run is
    // removed first.
    std::filesystem::remove_all(dir);
    fw::AppOptions o;
    // The data directory is not created here. That lets the tests tell whether a command has
    // created it.
    o.data_dir = dir / "data";
    core = std::make_unique<fw::AppCore>(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), o);
    core->states().manage(std::make_shared<harness::HarnessManager>());
    core->set_invoke_handler(lib::dispatch_command);
  }
  ~Rig() { std::filesystem::remove_all(dir); }

  std::string call(const std::string& cmd, json::Value args) {
    // The count is taken before handle, so a reply that comes back during that call is noticed
    // too.
    size_t before = replies.size();
    core->handle(fw::InvokeRequest{cmd, std::move(args), {"main", "main", true}},
                 core->make_responder([this](std::string e) { replies.push_back(std::move(e)); }));
    test::drain_until(*shared, [&] { return replies.size() > before; });
    // The marker text keeps a missing reply from being mistaken for the reply to an earlier call.
    return replies.size() > before ? replies.back() : "<no reply>";
  }
};

}  // namespace

TEST(Dispatcher, TableHoldsTheSeventeenCommandsOnce) {
  std::set<std::string_view> names;
  for (const auto& e : lib::command_table()) names.insert(e.name);
  // The set drops repeated names, so a duplicate makes this count smaller than the table size
  // checked next.
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(lib::command_table().size(), 17u);
}

TEST(Dispatcher, NamesAreExactAndCaseSensitive) {
  Rig rig;
  EXPECT_EQ(rig.call("nope", json::Value::object()), R"({"err":"Command nope not found"})");
  EXPECT_EQ(rig.call("Desktop_install_kind", json::Value::object()), R"({"err":"Command Desktop_install_kind not found"})");
  // An argument the command does not know is ignored, not refused.
  EXPECT_EQ(rig.call("desktop_install_kind", json::Value::object({{"anything", 1}})), R"({"ok":"unknown"})");
}

TEST(Dispatcher, ArgumentTexts) {
  Rig rig;
  struct Case {
    json::Value args;
    std::string reply;
  } cases[] = {
      {json::Value::object(),
       R"({"err":"invalid args `text` for command `write_shell_error_log`: command write_shell_error_log missing required key text"})"},
      {json::Value::object({{"text", 5}}),
       R"({"err":"invalid args `text` for command `write_shell_error_log`: invalid type: integer `5`, expected a string"})"},
      {json::Value::object({{"text", nullptr}}),
       R"({"err":"invalid args `text` for command `write_shell_error_log`: invalid type: null, expected a string"})"},
  };
  // A missing key, a number and an explicit null give three different texts; null does not count
  // as missing.
  for (auto& c : cases) EXPECT_EQ(rig.call("write_shell_error_log", c.args), c.reply);
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "data")) << "a refused call writes nothing";
}

TEST(Dispatcher, TaskCommandsReplyFromTheRuntime) {
  Rig rig;
  // Not served yet in this build, but the reply must come back through the task path.
  std::string r = rig.call("host_http_request", json::Value::object());
  // Only the presence of an error is checked, so the wording of this reply may change freely.
  EXPECT_NE(r.find("\"err\""), std::string::npos) << r;
  EXPECT_EQ(rig.core->pending_replies(), 0);
}

// A burst of task and main-thread commands, as a page sends them without waiting: every request
// gets exactly one reply, on the main thread, and none is lost or doubled however the task
// commands' coroutines interleave on the runtime.
TEST(Dispatcher, BurstOfMixedCommandsGetsOneReplyEachOnTheMainThread) {
  Rig rig;
  // The handle is never connected, so a disconnect succeeds with null and a send reports that the
  // chat is not connected.
  rig.core->states().manage(std::make_shared<kavel_ws::KavelWsHandle>());
  const auto main_thread = std::this_thread::get_id();
  constexpr int kRequests = 300;
  std::vector<int> replies_per_request(kRequests, 0);
  std::vector<std::string> texts(kRequests);
  int off_main = 0;
  int answered = 0;
  const char* commands[] = {"kavel_ws_disconnect", "desktop_install_kind", "kavel_ws_send"};
  for (int i = 0; i < kRequests; ++i) {
    // The remainder picks the command, 100 requests of each kind: request 7 gives 7 % 3 = 1, an
    // install kind call. The switch at the end uses the same remainder to find the expected text.
    const char* cmd = commands[i % 3];
    json::Value args = json::Value::object();
    if (i % 3 == 2) args["message"] = "m" + std::to_string(i);
    rig.core->handle(fw::InvokeRequest{cmd, std::move(args), {"main", "main", true}},
                     rig.core->make_responder([&, i](std::string e) {
                       // The responder captures i by value, since the loop variable has moved on
                       // by the time the reply comes.
                       if (std::this_thread::get_id() != main_thread) ++off_main;
                       ++replies_per_request[i];
                       texts[i] = std::move(e);
                       ++answered;
                     }));
  }
  ASSERT_TRUE(test::drain_until(*rig.shared, [&] { return answered >= kRequests; }));
  // Anything late would show up here.
  test::drain_until(*rig.shared, [] { return false; }, 50);
  EXPECT_EQ(off_main, 0);
  for (int i = 0; i < kRequests; ++i) {
    // A total of 300 could hide one lost and one doubled reply, so the count is kept per request.
    ASSERT_EQ(replies_per_request[i], 1) << "request " << i;
    switch (i % 3) {
      case 0: EXPECT_EQ(texts[i], R"({"ok":null})"); break;
      case 1: EXPECT_EQ(texts[i], R"({"ok":"unknown"})"); break;
      case 2: EXPECT_EQ(texts[i], R"({"err":"community chat not connected"})"); break;
    }
  }
  EXPECT_EQ(rig.core->pending_replies(), 0);
}

TEST(ShellErrorLog, AppendsTextAndOneLineFeed) {
  Rig rig;
  EXPECT_EQ(rig.call("write_shell_error_log", json::Value::object({{"text", "first\nsecond"}})), R"({"ok":null})");
  EXPECT_EQ(rig.call("write_shell_error_log", json::Value::object({{"text", ""}})), R"({"ok":null})");
  EXPECT_EQ(rig.call("write_shell_error_log", json::Value::object({{"text", "ends\n"}})), R"({"ok":null})");
  std::ifstream in(rig.dir / "data" / lib::kShellErrorLogName, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One line feed is added whatever the text ends with: the empty text gives a bare line feed, and
  // "ends\n" gives two.
  EXPECT_EQ(content, "first\nsecond\n\nends\n\n");
  auto mode = std::filesystem::status(rig.dir / "data").permissions();
  // The mask leaves out bits such as set-group-id, so only the ordinary permissions must equal
  // 0700.
  EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(ShellErrorLog, UnopenableLogFailsAndWritesNothing) {
  Rig rig;
  std::filesystem::create_directories(rig.dir / "data" / lib::kShellErrorLogName);  // a directory in its place
  std::string r = rig.call("write_shell_error_log", json::Value::object({{"text", "x"}}));
  // Only the start is compared, because the system's own error text follows it.
  EXPECT_EQ(r.rfind(R"({"err":"open shell error log: )", 0), 0u) << r;
}

// It is the presence of the variable that counts: an empty value still gives "appimage".
TEST(InstallKind, AppImageEnvironmentWins) {
  ::unsetenv("APPIMAGE");
  EXPECT_EQ(lib::desktop_install_kind(), "unknown");
  ::setenv("APPIMAGE", "", 1);
  EXPECT_EQ(lib::desktop_install_kind(), "appimage");
  ::unsetenv("APPIMAGE");
}
