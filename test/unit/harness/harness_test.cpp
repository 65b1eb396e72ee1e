#include "harness/harness_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "sidecar_fixtures.hpp"

namespace {

using namespace sidecar_test;
using tavrin::harness::find_repo_root;
using tavrin::harness::HarnessManager;
using tavrin::harness::HarnessOptions;
using tavrin::harness::HarnessStatus;
using tavrin::harness::is_healthy_answer;
using tavrin::harness::probe_harness_health;

const std::string kRemote = "Remote harness URL configured \u2014 not spawning local sidecar";
const std::string kNoScript = "No harness start script found \u2014 run scripts/start-zarnobot-sidecar.sh manually";
const std::string kNotRunning = "Harness sidecar not running";
const std::string kExitedEarly = "harness process exited before /api/health returned app=zarnobot";

// ---- the decision, before anything is started ----

struct DecisionCase {
  const char* name;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool remote;
};

TEST(HarnessDecision, RemoteOrLocalFromTheEnvironment) {
  // "local" shows as the no-script result: the repository root below has the marker but no scripts.
  const std::vector<DecisionCase> cases = {
      {"skip 1", {{"PLATFORM_SKIP_HARNESS_SPAWN", "1"}}, true},
      {"skip TRUE", {{"PLATFORM_SKIP_HARNESS_SPAWN", "TRUE"}}, true},
      {"skip tRuE", {{"PLATFORM_SKIP_HARNESS_SPAWN", "tRuE"}}, true},
      {"skip with a space before", {{"PLATFORM_SKIP_HARNESS_SPAWN", " 1"}}, false},
      {"skip with a space after", {{"PLATFORM_SKIP_HARNESS_SPAWN", "true "}}, false},
      {"skip yes", {{"PLATFORM_SKIP_HARNESS_SPAWN", "yes"}}, false},
      {"skip empty", {{"PLATFORM_SKIP_HARNESS_SPAWN", ""}}, false},
      {"tenant elsewhere", {{"PLATFORM_TENANT_URL", "wss://tenant.example.com"}}, true},
      {"built-in tenant", {{"PLATFORM_TENANT_URL", std::nullopt}}, true},
      {"tenant on localhost", {{"PLATFORM_TENANT_URL", "http://LOCALHOST:3000/x"}}, false},
      {"harness elsewhere", {{"PLATFORM_HARNESS_URL", "https://harness.example.com"}}, true},
      {"harness on loopback", {{"PLATFORM_HARNESS_URL", "http://127.0.0.1:8799"}}, false},
      {"harness empty", {{"PLATFORM_HARNESS_URL", ""}}, false},
      {"harness path", {{"PLATFORM_HARNESS_URL", "/harness"}}, false},
      {"skip beats a local setup", {{"PLATFORM_SKIP_HARNESS_SPAWN", "1"}, {"PLATFORM_HARNESS_URL", "/h"}}, true},
  };
  TempDir repo, elsewhere;
  make_repo(repo.path(), std::nullopt, std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.set("PLATFORM_SKIP_HARNESS_SPAWN", std::nullopt)
        .set("PLATFORM_TENANT_URL", "ws://127.0.0.1:7000")
        .set("PLATFORM_HARNESS_URL", std::nullopt)
        .set("PLATFORM_REPO_ROOT", repo.path().string());
    for (const auto& [k, v] : c.env) env.set(k, v);
    HarnessOptions o;
    o.builtin_isolated_computer_host = false;
    o.search_start = elsewhere.path();
    HarnessManager m(o);
    HarnessStatus want = c.remote ? HarnessStatus{false, "remote", kRemote} : HarnessStatus{false, "none", kNoScript};
    EXPECT_EQ(m.ensure_started(), want);
    EXPECT_EQ(m.status(), (HarnessStatus{false, "none", kNotRunning}));
  }
}

TEST(HarnessDecision, TheBuiltInIsolatedComputerHostAlwaysMeansRemote) {
  TempDir repo, state;
  make_repo(repo.path(), "healthy", "healthy");
  ScopedEnv env;
  env.set("PLATFORM_SKIP_HARNESS_SPAWN", std::nullopt)
      .set("PLATFORM_TENANT_URL", "ws://127.0.0.1:7000")
      .set("PLATFORM_HARNESS_URL", std::nullopt)
      .set("PLATFORM_REPO_ROOT", repo.path().string())
      .set("FAKE_STATE_DIR", state.path().string());
  HarnessOptions o;
  o.port = free_port();
  HarnessManager m(o);
  EXPECT_EQ(m.ensure_started(), (HarnessStatus{false, "remote", kRemote}));
  EXPECT_EQ(m.status(), (HarnessStatus{false, "none", kNotRunning}));
  EXPECT_FALSE(fs::exists(state.path() / "script.pids"));
}

// ---- the repository root ----

TEST(HarnessRepoRoot, FromTheVariableOrUpwardsFromTheBuildDirectory) {
  TempDir t;
  fs::path marked = t.path() / "marked";
  fs::path nested = marked / "a" / "b";
  fs::path unmarked = t.path() / "plain" / "c";
  fs::create_directories(nested);
  fs::create_directories(unmarked);
  write_file(marked / "docs" / "UPSTREAM.lock", "");
  TempDir other;
  write_file(other.path() / "docs" / "UPSTREAM.lock", "");

  ScopedEnv env;
  env.set("PLATFORM_REPO_ROOT", other.path().string());
  EXPECT_EQ(find_repo_root(nested), other.path());
  env.set("PLATFORM_REPO_ROOT", unmarked.string());  // no marker there: ignored
  EXPECT_EQ(find_repo_root(nested), marked);
  env.set("PLATFORM_REPO_ROOT", std::nullopt);
  EXPECT_EQ(find_repo_root(nested), marked);
  EXPECT_EQ(find_repo_root(marked), marked);
  EXPECT_EQ(find_repo_root(unmarked), unmarked);  // nothing up to the top: the start itself
}

// ---- the health probe ----

TEST(HarnessProbe, JudgesTheAnswer) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
  const std::vector<std::pair<std::string, bool>> cases = {
      {head + R"({"app":"zarnobot"})", true},
      {head + R"( {"status":"ok","app":"zarnobot"} )", true},
      {"HTTP/1.1 503 Busy\r\n\r\n" R"({"app":"zarnobot"})", true},  // the status line is not examined
      {"\r\n\r\n" R"({"app":"zarnobot"})", true},
      {head + R"({"app":"platform-echo"})", false},
      {head + R"({"app":"Zarnobot"})", false},
      {head + R"({"app":["zarnobot"]})", false},
      {head + R"({"name":"zarnobot"})", false},
      {head + R"(["zarnobot"])", false},
      {head + R"("zarnobot")", false},
      {head + "app=zarnobot", false},
      {head + R"({"app":"zarnobot"} trailing)", false},
      {head, false},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" R"({"app":"zarnobot"})", false},
      {"HTTP/1.1 200 OK\n\n" R"({"app":"zarnobot"})", false},
      {"", false},
  };
  for (const auto& [answer, healthy] : cases) {
    EXPECT_EQ(is_healthy_answer(answer), healthy) << answer;
  }
}

// Accepts one connection, keeps what it receives until the request's blank line, then answers
// (or, with no answer, holds the connection until the test ends).
class OneShotServer {
 public:
  explicit OneShotServer(std::optional<std::string> answer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 1);
    thread_ = std::thread([this, answer] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[1024];
      while (request_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request_.append(buf, static_cast<std::size_t>(n));
      }
      if (answer) {
        ::send(c, answer->data(), answer->size(), MSG_NOSIGNAL);
      } else {
        while (!done_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::close(c);
    });
  }
  ~OneShotServer() {
    done_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  const std::string& request() {
    return request_;
  }

 private:
  int fd_;
  std::uint16_t port_;
  std::atomic<bool> done_{false};
  std::string request_;
  std::thread thread_;
};

TEST(HarnessProbe, SendsExactlyTheHealthRequest) {
  std::string request;
  {
    OneShotServer s(std::string("HTTP/1.1 200 OK\r\n\r\n{\"app\":\"zarnobot\"}"));
    EXPECT_TRUE(probe_harness_health(s.port()));
    request = s.request();
    EXPECT_EQ(request, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) +
                           "\r\nConnection: close\r\n\r\n");
  }
}

TEST(HarnessProbe, RefusedOrSilentServersAreNotHealthy) {
  EXPECT_FALSE(probe_harness_health(free_port(), std::chrono::milliseconds(200)));
  OneShotServer silent(std::nullopt);
  EXPECT_FALSE(probe_harness_health(silent.port(), std::chrono::milliseconds(200)));
}

// ---- the local start, with the stand-in harness on a free port ----

class HarnessLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("PLATFORM_SKIP_HARNESS_SPAWN", std::nullopt)
        .set("PLATFORM_TENANT_URL", "ws://127.0.0.1:7000")
        .set("PLATFORM_HARNESS_URL", std::nullopt)
        .set("PLATFORM_REPO_ROOT", repo_.path().string())
        .set("FAKE_STATE_DIR", state_.path().string())
        .set("FAKE_STDERR_BYTES", std::nullopt);
    options_.builtin_isolated_computer_host = false;
    options_.search_start = elsewhere_.path();
    options_.port = free_port();
    // Only the upper bound of a start that gets healthy: generous, for a loaded machine, and no
    // slower when the machine is idle.
    options_.start_deadline = std::chrono::milliseconds(30000);
    options_.poll_pause = std::chrono::milliseconds(50);
  }
  std::string port() const { return std::to_string(options_.port); }
  std::string script(const char* name) const { return (repo_.path() / "scripts" / name).string(); }
  std::vector<int> pids(const char* file) const { return read_pids(state_.path() / file); }
  bool all_gone() const {
    for (const char* f : {"script.pids", "server.pids"}) {
      for (int pid : pids(f)) {
        if (pid_alive(pid)) return false;
      }
    }
    return true;
  }

  ScopedEnv env_;
  TempDir repo_, state_, elsewhere_;
  HarnessOptions options_;
};

TEST_F(HarnessLocal, StartsTheFirstScriptAndReportsItUntilItDies) {
  make_repo(repo_.path(), "healthy", "healthy");
  HarnessManager m(options_);
  EXPECT_EQ(m.ensure_started(),
            (HarnessStatus{true, "zarnobot",
                           "Zarnobot sidecar healthy on 127.0.0.1:" + port() + " via " +
                               script("start-zarnobot-sidecar.sh")}));
  EXPECT_EQ(m.status(), (HarnessStatus{true, "zarnobot", "Harness sidecar process running on loopback"}));
  ASSERT_EQ(pids("script.pids").size(), 1u);  // the fallback was not tried
  ASSERT_EQ(pids("server.pids").size(), 1u);

  ::kill(pids("server.pids")[0], SIGKILL);
  EXPECT_TRUE(eventually([&] { return !m.status().spawned; }));
  EXPECT_EQ(m.status(), (HarnessStatus{false, "none", kNotRunning}));
}

TEST_F(HarnessLocal, TheServerGetsTheRootAndTheFourVariables) {
  make_repo(repo_.path(), "healthy", std::nullopt);
  HarnessManager m(options_);
  ASSERT_TRUE(m.ensure_started().spawned);
  // Ask the stand-in what it was given.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(options_.port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string req = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[1024];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  auto body = tavrin::json::Value::parse(answer.substr(answer.find("\r\n\r\n") + 4));
  EXPECT_EQ(body["cwd"], fs::canonical(repo_.path()).string());
  EXPECT_EQ(body["env"], tavrin::json::Value::parse(R"({"HARNESS_HOST":"127.0.0.1","HARNESS_HTTP_PORT":")" + port() +
                                                    R"(","ZNB_HOST":"127.0.0.1","ZNB_PORT":")" + port() + "\"}"));
}

TEST_F(HarnessLocal, AChattyServerIsNeverBlockedByItsStandardError) {
  make_repo(repo_.path(), "healthy", std::nullopt);
  env_.set("FAKE_STDERR_BYTES", std::to_string(4 << 20));  // far beyond a pipe's buffer
  HarnessManager m(options_);
  EXPECT_TRUE(m.ensure_started().spawned);
}

TEST_F(HarnessLocal, FallsBackToTheEchoScript) {
  make_repo(repo_.path(), "exit", "healthy");
  HarnessManager m(options_);
  testing::internal::CaptureStderr();
  HarnessStatus s = m.ensure_started();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, (HarnessStatus{true, "platform-echo",
                              "Echo sidecar healthy on 127.0.0.1:" + port() + " via " +
                                  script("start-harness-sidecar.sh")}));
  EXPECT_EQ(err, "[harness] Zarnobot sidecar failed: " + kExitedEarly + " \u2014 trying echo fallback\n");
  EXPECT_EQ(m.status(), (HarnessStatus{true, "platform-echo", "Harness sidecar process running on loopback"}));
}

TEST_F(HarnessLocal, AFallbackThatNeverGetsHealthyTimesOutAndIsStoppedWithItsServer) {
  for (const char* behaviour : {"other-app", "no-blank-line", "not-json"}) {
    SCOPED_TRACE(behaviour);
    fs::remove_all(repo_.path() / "scripts");
    make_repo(repo_.path(), std::nullopt, behaviour);
    std::string timeout = "timed out waiting for http://127.0.0.1:" + port() + "/api/health app=zarnobot";
    // The server must have come up before the deadline for the run to show anything; on a loaded
    // machine node may take longer than a second, so the deadline doubles until it does.
    for (auto deadline = std::chrono::milliseconds(1000);; deadline *= 2) {
      fs::remove(state_.path() / "script.pids");
      fs::remove(state_.path() / "server.pids");
      options_.start_deadline = deadline;
      HarnessManager m(options_);
      EXPECT_EQ(m.ensure_started(), (HarnessStatus{false, "none", timeout}));
      EXPECT_EQ(m.status(), (HarnessStatus{false, "none", timeout}));
      // The script's shell and the server it started are gone before the manager is.
      EXPECT_TRUE(eventually([&] { return all_gone(); }));
      if (!pids("server.pids").empty() || deadline >= std::chrono::milliseconds(16000)) break;
    }
    ASSERT_FALSE(pids("server.pids").empty());  // the server did come up
  }
}

TEST_F(HarnessLocal, AFailedFirstScriptWithoutFallbackStoresNothing) {
  make_repo(repo_.path(), "exit", std::nullopt);
  HarnessManager m(options_);
  testing::internal::CaptureStderr();
  HarnessStatus s = m.ensure_started();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, (HarnessStatus{false, "none", kNoScript}));
  EXPECT_EQ(err.rfind("[harness] Zarnobot sidecar failed: ", 0), 0u) << err;
  EXPECT_EQ(m.status(), (HarnessStatus{false, "none", kNotRunning}));
}

TEST_F(HarnessLocal, WithoutBashTheStartFailsAtOnce) {
  make_repo(repo_.path(), std::nullopt, "healthy");
  TempDir empty_path;
  env_.set("PATH", empty_path.path().string());
  HarnessManager m(options_);
  std::string echo = script("start-harness-sidecar.sh");
  EXPECT_EQ(m.ensure_started(), (HarnessStatus{false, "none", "spawn " + echo + ": No such file or directory"}));
  EXPECT_EQ(m.status().message, "spawn " + echo + ": No such file or directory");
}

TEST_F(HarnessLocal, APortAlreadyServedByAnotherProgramIsReportedAndNothingStarts) {
  make_repo(repo_.path(), "healthy", "healthy");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(options_.port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  const std::string stranger = "127.0.0.1:" + port() +
                               " is already served by a program this one did not start; not starting a harness sidecar";
  HarnessManager m(options_);
  EXPECT_EQ(m.ensure_started(), (HarnessStatus{false, "none", stranger}));
  EXPECT_EQ(m.status(), (HarnessStatus{false, "none", stranger}));
  EXPECT_TRUE(pids("script.pids").empty());
  ::close(fd);
}

TEST_F(HarnessLocal, AHealthyAnswerFromOutsideTheSidecarsProcessGroupIsNotAdopted) {
  // The script hands the port to a server in a session of its own, out of reach of the group.
  write_file(repo_.path() / "docs" / "UPSTREAM.lock", "");
  write_file(repo_.path() / "scripts" / "start-zarnobot-sidecar.sh",
             "echo $$ >> \"$FAKE_STATE_DIR/script.pids\"\nsetsid node '" + (stand_in_dir() / "fake-harness.mjs").string() +
                 "' &\nwait\n");
  HarnessManager m(options_);
  testing::internal::CaptureStderr();
  HarnessStatus s = m.ensure_started();
  std::string err = testing::internal::GetCapturedStderr();
  const std::string stranger = "127.0.0.1:" + port() +
                               " is already served by a program this one did not start; not starting a harness sidecar";
  EXPECT_EQ(err, "[harness] Zarnobot sidecar failed: " + stranger + " \u2014 trying echo fallback\n");
  EXPECT_EQ(s, (HarnessStatus{false, "none", kNoScript}));
  EXPECT_FALSE(pid_alive(pids("script.pids").at(0)));  // our own child was stopped
  ASSERT_EQ(pids("server.pids").size(), 1u);
  ::kill(pids("server.pids")[0], SIGKILL);
}

TEST_F(HarnessLocal, DestroyingTheManagerStopsTheScriptAndItsServer) {
  make_repo(repo_.path(), "healthy", std::nullopt);
  {
    HarnessManager m(options_);
    ASSERT_TRUE(m.ensure_started().spawned);
    ASSERT_TRUE(pid_alive(pids("server.pids").at(0)));
    ASSERT_TRUE(pid_alive(pids("script.pids").at(0)));
  }
  EXPECT_FALSE(pid_alive(pids("script.pids").at(0)));  // reaped by the manager
  EXPECT_TRUE(eventually([&] { return all_gone(); }));
  EXPECT_FALSE(probe_harness_health(options_.port, std::chrono::milliseconds(200)));
}

}  // namespace
