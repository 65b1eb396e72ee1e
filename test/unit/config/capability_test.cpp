/*
 * Pins the built-in permission tables, the main window's capability and the app record to exact
 * values, so a change to that configuration shows up as a failed count or comparison. The
 * capability tests resolve it once per test, first inspecting its command table and scopes, then
 * asking it about single commands as different callers. The record tests build the whole context
 * and read window, package and updater settings from it. The counts move together: a newly allowed
 * command changes both the total and its plugin's entry.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/capability.hpp"

using namespace tavrin;

TEST(Manifests, HoldEveryCommandWithAllowAndDeny) {
  size_t commands = 0, permissions = 0;
  for (const auto& [ns, m] : config::permission_manifests()) {
    permissions += m.permissions.size();
    // Counts only the allow lists, so 191 is the number of allow entries, while 383 counts whole
    // permissions, allowing and denying alike.
    for (const auto& [id, p] : m.permissions) commands += p.allow.size();
  }
  EXPECT_EQ(config::permission_manifests().size(), 15u);
  EXPECT_EQ(commands, 191u);
  EXPECT_EQ(permissions, 383u);
}

TEST(MainCapability, ResolvesTo131CommandsAndOneUrlScope) {
  fw::Capability cap = config::main_capability();
  EXPECT_EQ(cap.allowed.size(), 131u);
  EXPECT_TRUE(cap.denied.empty());
  std::map<std::string, int> per_plugin;
  for (const auto& [key, list] : cap.allowed) {
    // One entry per command means that no command is granted twice. The assertion stops at the
    // first offender and prints its key.
    ASSERT_EQ(list.size(), 1u) << key;
    // "plugin:" is 7 characters long, so the name runs from index 7 to the bar. For
    // "plugin:window|minimize" the bar is at 13, and 13 - 7 = 6 characters give "window".
    per_plugin[key.substr(7, key.find('|') - 7)]++;
  }
  std::map<std::string, int> expected = {{"app", 8},  {"event", 4},    {"image", 5},  {"menu", 22},   {"notification", 16},
                                         {"opener", 2}, {"path", 8},   {"process", 2}, {"resources", 1}, {"speech", 3}, {"tray", 12},
                                         {"updater", 4}, {"webview", 5}, {"window", 39}};
  // Compares whole maps, so a plugin missing from either side fails too. The 14 expected numbers
  // add up to the 131 above.
  EXPECT_EQ(per_plugin, expected);
  ASSERT_EQ(cap.global_scopes.size(), 1u);
  const fw::Scope* s = cap.scope("opener");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->allow.size(), 4u);
  // Entries are read by position, so reordering the URL patterns fails here even if the set is
  // unchanged.
  EXPECT_EQ(s->allow[0], json::Value::object({{"url", "mailto:*"}}));
  EXPECT_EQ(s->allow[3], json::Value::object({{"url", "https://*"}}));
}

TEST(MainCapability, AllowsWhatThePageCallsAndRefusesTheRest) {
  fw::Capability cap = config::main_capability();
  // Shares its label with the refused caller further down; only the last flag differs there, which
  // shows that the flag alone can turn a permitted command down.
  fw::Capability::Caller main{"main", "main", true};
  for (const char* ok : {"plugin:window|is_maximized", "plugin:window|minimize", "plugin:window|toggle_maximize",
                         "plugin:window|close", "plugin:window|set_title", "plugin:window|start_dragging",
                         "plugin:window|start_resize_dragging", "plugin:window|internal_toggle_maximize",
                         "plugin:notification|is_permission_granted", "plugin:notification|request_permission",
                         "plugin:notification|notify", "plugin:opener|open_url", "plugin:app|version",
                         "plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart",
                         "plugin:event|listen", "plugin:event|unlisten", "plugin:speech|start",
                         "plugin:speech|stop", "plugin:speech|abort"}) {
    EXPECT_TRUE(cap.check(ok, main).ok()) << ok;
  }
  for (const char* refused : {"plugin:window|set_background_color", "plugin:window|set_decorations",
                              "plugin:window|set_always_on_top", "plugin:window|hide", "plugin:window|show",
                              "plugin:window|set_position", "plugin:window|destroy", "plugin:opener|open_path",
                              "plugin:webview|set_webview_size", "plugin:nope|x"}) {
    auto r = cap.check(refused, main);
    ASSERT_FALSE(r.ok()) << refused;
    // The full text is compared, with the command name in the middle, so rewording the refusal
    // breaks this test.
    EXPECT_EQ(r.error(), std::string("Command ") + refused + " not allowed by ACL");
  }
  EXPECT_FALSE(cap.check("plugin:window|minimize", {"main", "main", false}).ok()) << "remote pages get nothing";
  EXPECT_FALSE(cap.check("plugin:window|minimize", {"other", "other", true}).ok());
}

TEST(AppRecord, WindowMainAndPackage) {
  auto ctx = config::build_app_context(nullptr);
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Tavrin");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.shadow);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_EQ(ctx.config.identifier, "co.tavrinco.corvane");
  EXPECT_EQ(ctx.package.version.patch, 12u);
  const auto& up = ctx.config.plugins["updater"];
  EXPECT_EQ(up.size(), 3u);
  EXPECT_EQ(up["pubkey"].get<std::string>().size(), 152u);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(up["endpoints"][0].get<std::string>().rfind("https://", 0), 0u);
}

TEST(AppRecord, TheDevelopmentUrlIsParsedAsAUrl) {
  EXPECT_EQ(config::build_app_context(nullptr).config.dev_url, "http://localhost:1420/");
  // Parsing normalises as well as checks: scheme and host become lower case and an empty path
  // becomes "/".
  EXPECT_EQ(config::parse_dev_url("HTTP://LocalHost:1420"), "http://localhost:1420/");
  // Texts that begin like a URL and are none.
  for (const char* bad : {"http://localhost:99999/", "http://[::1/", "http://exa mple.com/", "", "localhost/1420"}) {
    SCOPED_TRACE(bad);
    // The five fail for different reasons: a port above 65535, an unclosed bracket, a space in the
    // host, no text at all, and no scheme.
    EXPECT_THROW(config::parse_dev_url(bad), std::invalid_argument);
  }
}
