#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../framework/test_backend.hpp"
#include "harness/harness_manager.hpp"
#include "lib/dispatch.hpp"
#include "lib/error_log.hpp"

using namespace tavrin;

namespace {

struct Rig {
  std::shared_ptr<test::TestBackend::Shared> shared = std::make_shared<test::TestBackend::Shared>();
  std::filesystem::path dir;
  std::unique_ptr<fw::AppCore> core;
  std::vector<std::string> replies;

  Rig() {
    dir = std::filesystem::temp_directory_path() / ("tavrin-dispatch-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(dir);
    fw::AppOptions o;
    o.data_dir = dir / "data";
    core = std::make_unique<fw::AppCore>(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), o);
    core->states().manage(std::make_shared<harness::HarnessManager>());
    core->set_invoke_handler(lib::dispatch_command);
  }
  ~Rig() { std::filesystem::remove_all(dir); }

  std::string call(const std::string& cmd, json::Value args) {
    size_t before = replies.size();
    core->handle(fw::InvokeRequest{cmd, std::move(args), {"main", "main", true}},
                 core->make_responder([this](std::string e) { replies.push_back(std::move(e)); }));
    test::drain_until(*shared, [&] { return replies.size() > before; });
    return replies.size() > before ? replies.back() : "<no reply>";
  }
};

}  // namespace

TEST(Dispatcher, TableHoldsTheSeventeenCommandsOnce) {
  std::set<std::string_view> names;
  for (const auto& e : lib::command_table()) names.insert(e.name);
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(lib::command_table().size(), 17u);
}

TEST(Dispatcher, NamesAreExactAndCaseSensitive) {
  Rig rig;
  EXPECT_EQ(rig.call("nope", json::Value::object()), R"({"err":"Command nope not found"})");
  EXPECT_EQ(rig.call("Desktop_install_kind", json::Value::object()), R"({"err":"Command Desktop_install_kind not found"})");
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
  for (auto& c : cases) EXPECT_EQ(rig.call("write_shell_error_log", c.args), c.reply);
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "data")) << "a refused call writes nothing";
}

TEST(Dispatcher, TaskCommandsReplyFromTheRuntime) {
  Rig rig;
  // Not served yet in this build, but the reply must come back through the task path.
  std::string r = rig.call("host_http_request", json::Value::object());
  EXPECT_NE(r.find("\"err\""), std::string::npos) << r;
  EXPECT_EQ(rig.core->pending_replies(), 0);
}

TEST(ShellErrorLog, AppendsTextAndOneLineFeed) {
  Rig rig;
  EXPECT_EQ(rig.call("write_shell_error_log", json::Value::object({{"text", "first\nsecond"}})), R"({"ok":null})");
  EXPECT_EQ(rig.call("write_shell_error_log", json::Value::object({{"text", ""}})), R"({"ok":null})");
  EXPECT_EQ(rig.call("write_shell_error_log", json::Value::object({{"text", "ends\n"}})), R"({"ok":null})");
  std::ifstream in(rig.dir / "data" / lib::kShellErrorLogName, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "first\nsecond\n\nends\n\n");
  auto mode = std::filesystem::status(rig.dir / "data").permissions();
  EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(ShellErrorLog, UnopenableLogFailsAndWritesNothing) {
  Rig rig;
  std::filesystem::create_directories(rig.dir / "data" / lib::kShellErrorLogName);  // a directory in its place
  std::string r = rig.call("write_shell_error_log", json::Value::object({{"text", "x"}}));
  EXPECT_EQ(r.rfind(R"({"err":"open shell error log: )", 0), 0u) << r;
}

TEST(InstallKind, AppImageEnvironmentWins) {
  ::unsetenv("APPIMAGE");
  EXPECT_EQ(lib::desktop_install_kind(), "unknown");
  ::setenv("APPIMAGE", "", 1);
  EXPECT_EQ(lib::desktop_install_kind(), "appimage");
  ::unsetenv("APPIMAGE");
}
