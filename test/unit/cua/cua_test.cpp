#include "cua/cua_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "../harness/sidecar_fixtures.hpp"

namespace {

using namespace sidecar_test;
using tavrin::cua::CuaManager;
using tavrin::cua::CuaStatus;
using tavrin::cua::enable_flag_allows;
using tavrin::cua::harness_gate_allows;

const std::string kNotEnabled = "CUA disabled \u2014 set PLATFORM_CUA_ENABLED=1 for local harness only";
const std::string kGated = "CUA spawn gated \u2014 remote tenant harness (no local cua-driver)";
// Reported by status() when nothing runs and no failed start is remembered, even after a refused
// attempt.
const std::string kDefaultStatus = "CUA disabled \u2014 enable Computer-use in Settings (default off)";

TEST(CuaEnableFlag, TrimmedOneTrueOrYes) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"1", true},        {"true", true},    {"TRUE", true},   {" YES\t", true}, {"\u00a0yes\u2003", true},
      {"yEs", true},      {std::nullopt, false}, {"", false}, {"  ", false},    {"0", false},
      {"2", false},       {"01", false},     {"on", false},    {"y", false},     {"true!", false},
  };
  for (const auto& [value, enabled] : cases) {
    // Turns the optional string into an optional view while keeping unset apart from empty. The
    // view points into the table, which outlives the call.
    EXPECT_EQ(enable_flag_allows(value ? std::optional<std::string_view>(*value) : std::nullopt), enabled)
        << (value ? *value : "(unset)");
  }
}

TEST(CuaHarnessGate, OnlyLocalhostAnd127Pass) {
  // No address, blank text or a path counts as local. Otherwise the host must match exactly,
  // whatever the port or path: "localhost.example.com" is refused although it begins with an
  // allowed name. Host case is ignored, but the scheme prefix is removed only in lower case.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, true},
      {"", true},
      {"/harness", true},
      {"   /harness", true},  // a path once trimmed
      {"  ", true},
      {"http://LOCALHOST:8799/api", true},
      {"https://localhost", true},
      {"127.0.0.1:8799", true},
      {"http://https://127.0.0.1/x", true},  // leading "http://" then "https://" removed
      {"localhost", true},
      {"https://harness.example.com", false},
      {"http://localhost.example.com", false},
      {"ws://localhost:8799", false},  // only the two schemes are removed
      {"HTTP://localhost", false},
      {"https://http://localhost", false},  // "https://" first, then "http://" stays
      {"http://[::1]:8799", false},
      {"::1", false},
      {"http://127.0.0.2", false},
  };
  for (const auto& [value, allowed] : cases) {
    EXPECT_EQ(harness_gate_allows(value ? std::optional<std::string_view>(*value) : std::nullopt), allowed)
        << (value ? *value : "(unset)");
  }
}

class CuaManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("PLATFORM_CUA_ENABLED", "1")
        .set("PLATFORM_HARNESS_URL", std::nullopt)
        .set("CUA_DRIVER_PATH", driver_)
        .set("FAKE_STATE_DIR", state_.path().string());
  }
  std::vector<int> pids() const { return read_pids(state_.path() / "driver.pids"); }

  ScopedEnv env_;
  TempDir state_;
  std::string driver_ = (stand_in_dir() / "fake-cua-driver.sh").string();
};

TEST_F(CuaManagerTest, StatusBeforeAnyStart) {
  CuaManager m;
  EXPECT_EQ(m.status(), (CuaStatus{false, false, kDefaultStatus}));
}

TEST_F(CuaManagerTest, DisabledAndGatedStartNothing) {
  CuaManager m;
  env_.set("PLATFORM_CUA_ENABLED", "no");
  EXPECT_EQ(m.try_spawn(), (CuaStatus{false, false, kNotEnabled}));
  // The manager already exists when the variables change, so they have to be read at each
  // try_spawn and not at construction.
  env_.set("PLATFORM_CUA_ENABLED", "yes").set("PLATFORM_HARNESS_URL", "https://harness.example.com/");
  EXPECT_EQ(m.try_spawn(), (CuaStatus{false, false, kGated}));
  // A refusal by flag or address is not stored: status() still gives the default text.
  EXPECT_EQ(m.status(), (CuaStatus{false, false, kDefaultStatus}));
  EXPECT_TRUE(pids().empty());
}

TEST_F(CuaManagerTest, AMissingProgramFailsAtOnceAndIsRemembered) {
  CuaManager m;
  // Covers an absolute path, a bare name and an empty setting. The empty one is used as it stands,
  // leaving nothing between the two spaces in the message.
  for (const std::string program : {"/nonexistent/cua-driver", "tavrin-no-such-driver", ""}) {
    env_.set("CUA_DRIVER_PATH", program);
    std::string message = "CUA enabled but " + program +
                          " not available: No such file or directory. Isolated VM provider remains disconnected "
                          "until configured.";
    EXPECT_EQ(m.try_spawn(), (CuaStatus{true, false, message}));
    // The failure text is kept for later status() calls, but the first flag, true in the reply to
    // the attempt, is false here.
    EXPECT_EQ(m.status(), (CuaStatus{false, false, message}));
  }
  // A successful start forgets the failure.
  env_.set("CUA_DRIVER_PATH", driver_);
  EXPECT_TRUE(m.try_spawn().spawned);
  // The process id appears some time after the start, so wait for it before indexing the list.
  ASSERT_TRUE(eventually([&] { return pids().size() == 1; }));
  ::kill(pids()[0], SIGKILL);
  EXPECT_TRUE(eventually([&] { return !m.status().spawned; }));
  // The default text returns after the process dies, which shows that the successful start erased
  // the stored failure.
  EXPECT_EQ(m.status(), (CuaStatus{false, false, kDefaultStatus}));
}

TEST_F(CuaManagerTest, StartsOnceWhileRunningAndAgainAfterItDied) {
  CuaManager m;
  env_.set("PLATFORM_HARNESS_URL", "http://LocalHost:8799/api");
  EXPECT_EQ(m.try_spawn(), (CuaStatus{true, true, "Spawned " + driver_ + " (Zarnobot harness expected on loopback)"}));
  EXPECT_EQ(m.status(), (CuaStatus{true, true, "cua-driver running"}));
  // A second call while the driver lives only reports it; the single recorded id below confirms
  // that no other process was started.
  EXPECT_EQ(m.try_spawn(), (CuaStatus{true, true, driver_ + " already running"}));
  ASSERT_TRUE(eventually([&] { return pids().size() == 1; }));
  int first = pids()[0];

  ::kill(first, SIGKILL);
  EXPECT_TRUE(eventually([&] { return !m.status().spawned; }));
  EXPECT_TRUE(m.try_spawn().spawned);
  // Ids accumulate in the file, so the restarted driver is the second entry.
  ASSERT_TRUE(eventually([&] { return pids().size() == 2; }));
  EXPECT_NE(pids()[1], first);
}

TEST_F(CuaManagerTest, DestroyingTheManagerStopsTheDriver) {
  {
    CuaManager m;
    ASSERT_TRUE(m.try_spawn().spawned);
    ASSERT_TRUE(eventually([&] { return pids().size() == 1; }));
    ASSERT_TRUE(pid_alive(pids()[0]));
  }
  // Checked at once, without waiting, so the destructor may not return before the driver is gone.
  // The id file belongs to the fixture and is still readable here.
  EXPECT_FALSE(pid_alive(pids()[0]));
}

}  // namespace
