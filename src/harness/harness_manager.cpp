/*
 * Decides whether the agent harness runs elsewhere or has to be started here, and in the second
 * case starts a script, polls its health address over a plain loopback socket and keeps the child
 * for later stopping. The decision runs from settings that mean "remote", through a check that the
 * port is still free, to the main script and then the echo script. Mode, last error and child sit
 * behind three separate locks, each held only briefly, so a waiting start does not hold up a
 * status query. A start that fails after its child was stored stops that child before it returns.
 */
#include "harness/harness_manager.hpp"

#include "base/json/json.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "base/common/text.hpp"
#include "lib/tenant/tenant.hpp"

#ifndef TAVRIN_HARNESS_SEARCH_START
#error "TAVRIN_HARNESS_SEARCH_START must name the source directory of the build"
#endif

namespace tavrin::harness {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRemoteMessage = "Remote harness URL configured \u2014 not spawning local sidecar";
constexpr std::string_view kNoScriptMessage =
    "No harness start script found \u2014 run scripts/start-zarnobot-sidecar.sh manually";
constexpr std::string_view kRunningMessage = "Harness sidecar process running on loopback";
constexpr std::string_view kNotRunningMessage = "Harness sidecar not running";
constexpr std::string_view kExitedEarly = "harness process exited before /api/health returned app=zarnobot";
// A health answer is a few bytes; anything this large is not one.
constexpr std::size_t kMaxAnswer = 1 << 20;

HarnessStatus remote_result() { return HarnessStatus{false, "remote", std::string(kRemoteMessage)}; }

std::string stranger_message(std::uint16_t port) {
  return text::format("{}:{} is already served by a program this one did not start; not starting a harness sidecar",
                      {kLoopbackHost, std::to_string(port)});
}


// Uses the error_code overload so that a path that cannot be examined counts as missing instead of
// throwing.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Closes its descriptor on every return path. It must not be copied, since each copy would close
// the same number.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Splits milliseconds into whole seconds and the rest in microseconds: 1500 ms gives 1 s and
// 500000 us, 800 ms gives 0 s and 800000 us.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

}  // namespace

fs::path build_source_dir() { return fs::path(TAVRIN_HARNESS_SEARCH_START); }

// The body alone decides; the status line and headers are skipped unread. In "HTTP/1.1 200 OK", a
// blank line and then the JSON, the separator is found at 15 and the body starts at 19, past its
// four characters.
bool is_healthy_answer(std::string_view response) {
  auto split = response.find("\r\n\r\n");
  if (split == std::string_view::npos) return false;
  std::string_view body = response.substr(split + 4);
  auto v = json::parse(body);
  if (!v || !v->is_object()) return false;
  auto it = v->find("app");
  return it != v->end() && it->is_string() && it->get_ref<const std::string&>() == "zarnobot";
}

namespace {

// A TCP connection to 127.0.0.1:port made within `limit`; -1 when none.
int connect_loopback(std::uint16_t port, std::chrono::milliseconds limit) {
  Socket s;
  // Non-blocking, so that connect returns at once and the wait for it can be bounded by poll.
  s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // inet_pton needs a terminated C string, which a string_view does not promise, hence the
  // temporary std::string.
  if (::inet_pton(AF_INET, std::string(kLoopbackHost).c_str(), &addr.sin_addr) != 1) return -1;
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return -1;
    pollfd p{s.fd, POLLOUT, 0};
    int n;
    do {
      // A signal restarts the wait with the full limit, not with what was left of it.
      n = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    // Becoming writable only says that the attempt is over. A refused connection ends up here too,
    // and SO_ERROR tells the two apart.
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) return -1;
  }
  // Hands the descriptor to the caller; leaving -1 behind keeps the destructor from closing it.
  return std::exchange(s.fd, -1);
}

// A completed connection is enough, whatever program answers, and it is closed again without
// sending anything.
bool port_is_served(std::uint16_t port, std::chrono::milliseconds limit) {
  Socket s;
  s.fd = connect_loopback(port, limit);
  return s.fd >= 0;
}

}  // namespace

bool probe_harness_health(std::uint16_t port, std::chrono::milliseconds limit) {
  Socket s;
  s.fd = connect_loopback(port, limit);
  if (s.fd < 0) return false;
  // Blocking from here on, with read and write limits.
  int fl = ::fcntl(s.fd, F_GETFL);
  // The socket timeouts set next take effect only on blocking calls, so the flag has to be
  // cleared.
  if (fl < 0 || ::fcntl(s.fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return false;
  timeval tv = to_timeval(limit);
  if (::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  if (::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return false;

  // "Connection: close" asks the server to hang up after its answer, which lets the read loop take
  // end of stream as the end of the response without parsing a length.
  std::string request = text::format("GET {} HTTP/1.1\r\nHost: {}:{}\r\nConnection: close\r\n\r\n",
                                     {kHealthPath, kLoopbackHost, std::to_string(port)});
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a peer that has hung up into an error return; otherwise SIGPIPE could end
    // the whole program. A short send continues from the offset in `sent`.
    ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }

  std::string answer;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // An expired read limit also arrives here as a negative result, and what was read so far is
    // dropped.
    if (n < 0) return false;
    if (n == 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
    if (answer.size() > kMaxAnswer) return false;
  }
  return is_healthy_answer(answer);
}

fs::path find_repo_root(const fs::path& start) {
  if (auto root = sidecar::env_present("PLATFORM_REPO_ROOT")) {
    // A variable that points to a directory without the marker is ignored, and the upward search
    // decides.
    if (entry_exists(fs::path(*root) / kRepoMarker)) return fs::path(*root);
  }
  for (fs::path dir = start;;) {
    if (entry_exists(dir / kRepoMarker)) return dir;
    fs::path parent = dir.parent_path();
    // The parent of "/" is "/" itself and that of a one-part relative path is empty; either ends
    // the climb. From /w/a the directories tried are /w/a, /w and /.
    if (parent.empty() || parent == dir) break;
    dir = parent;
  }
  return start;
}

HarnessManager::HarnessManager(HarnessOptions options) : options_(std::move(options)) {}

// Needed because destroying a ChildProcess only releases its handle; without stop() the sidecar
// would run on until the program ends.
HarnessManager::~HarnessManager() { stop(); }

// The first matching rule returns, so the port is not touched and no script is looked for when the
// harness is remote.
HarnessStatus HarnessManager::ensure_started() {
  // 1. The explicit skip: exactly "1", or "true" in any letter case; not trimmed.
  if (auto skip = sidecar::env_present("PLATFORM_SKIP_HARNESS_SPAWN")) {
    if (*skip == "1" || text::iequals_ascii(*skip, "true")) return remote_result();
  }
  // 2. An isolated-computer host means the harness lives with the tenant.
  if (options_.builtin_isolated_computer_host ? !tenant::isolated_computer_base_url().empty()
                                              : tenant::configured_isolated_computer_base_url().has_value()) {
    return remote_result();
  }
  // 3. A tenant elsewhere.
  if (!tenant::is_loopback_target(tenant::tenant_url())) return remote_result();
  // 4. A harness URL elsewhere.
  if (auto url = sidecar::env_present("PLATFORM_HARNESS_URL")) {
    // An empty value or one that starts with "/" names no other host and so leaves the decision
    // local.
    if (!url->empty() && url->front() != '/' && !tenant::is_loopback_target(*url)) return remote_result();
  }

  fs::path root = find_repo_root(options_.search_start);
  std::string port = std::to_string(options_.port);

  fs::path zarnobot = root / kZarnobotScript;
  fs::path echo = root / kEchoScript;
  // A server we did not start is never taken for ours.
  if ((entry_exists(zarnobot) || entry_exists(echo)) && port_is_served(options_.port, options_.probe_limit)) {
    std::string message = stranger_message(options_.port);
    *last_error_.lock() = message;
    return HarnessStatus{false, "none", message};
  }
  if (entry_exists(zarnobot)) {
    // When this fails, its own child is no longer stored, so the echo script can be tried on the
    // same port.
    if (auto ok = spawn_and_wait(zarnobot, root, "zarnobot"); ok) {
      return HarnessStatus{true, "zarnobot",
                           text::format("Zarnobot sidecar healthy on {}:{} via {}",
                                        {kLoopbackHost, port, zarnobot.string()})};
    } else {
      std::fprintf(stderr, "[harness] Zarnobot sidecar failed: %s \u2014 trying echo fallback\n", ok.error().c_str());
      std::fflush(stderr);
    }
  }

  if (entry_exists(echo)) {
    // The fallback goes through the same health check, so it too must answer with app "zarnobot";
    // only the mode label differs.
    if (auto ok = spawn_and_wait(echo, root, "platform-echo"); ok) {
      return HarnessStatus{true, "platform-echo",
                           text::format("Echo sidecar healthy on {}:{} via {}", {kLoopbackHost, port, echo.string()})};
    } else {
      *last_error_.lock() = ok.error();
      return HarnessStatus{false, "none", ok.error()};
    }
  }
  return HarnessStatus{false, "none", std::string(kNoScriptMessage)};
}

Status HarnessManager::spawn_and_wait(const fs::path& script, const fs::path& root, const std::string& label) {
  std::string port = std::to_string(options_.port);
  sidecar::SpawnSpec spec;
  spec.program = "bash";
  spec.args = {script.string()};
  spec.cwd = root;
  spec.env = {{"HARNESS_HOST", std::string(kLoopbackHost)},
              {"HARNESS_HTTP_PORT", port},
              {"ZNB_HOST", std::string(kLoopbackHost)},
              {"ZNB_PORT", port}};
  // Its own process group, so that stopping it also stops the server the script started.
  spec.own_process_group = true;
  spec.drain_stderr = true;
  auto child = sidecar::ChildProcess::spawn(spec);
  // Nothing has been stored yet at this point, so there is no child to stop.
  if (!child) return err(text::format("spawn {}: {}", {script.string(), child.error()}));

  *child_.lock() = std::move(*child);
  *mode_.lock() = label;
  last_error_.lock()->reset();

  const auto deadline = std::chrono::steady_clock::now() + options_.start_deadline;
  for (;;) {
    // Tested before each probe. With the defaults of 8000 ms and 250 ms, and probes that fail at
    // once, that makes about 32 attempts.
    if (std::chrono::steady_clock::now() >= deadline) {
      stop();
      return err(text::format("timed out waiting for http://{}:{}{} app=zarnobot", {kLoopbackHost, port, kHealthPath}));
    }
    bool alive;
    {
      auto c = child_.lock();
      // Only a definite "not exited" counts as alive; an unknown state compares unequal and is
      // handled like an exit. The block ends the lock before stop(), which locks child_ itself.
      alive = c->has_value() && (*c)->has_exited() == std::optional<bool>(false);
    }
    if (!alive) {
      stop();
      return err(std::string(kExitedEarly));
    }
    if (probe_harness_health(options_.port, options_.probe_limit)) {
      // The answer must come from the group we started (a stranger may have taken the port meanwhile).
      std::optional<pid_t> group;
      {
        auto c = child_.lock();
        if (c->has_value()) group = (*c)->process_group();
      }
      // The group is missing if another thread has stopped the child in the meantime, and that is
      // not reported as success.
      if (group && sidecar::group_listens_on(*group, options_.port)) return {};
      stop();
      return err(stranger_message(options_.port));
    }
    std::this_thread::sleep_for(options_.poll_pause);
  }
}

void HarnessManager::stop() {
  {
    auto c = child_.lock();
    if (c->has_value()) {
      (*c)->terminate_and_reap();
      // Emptying the slot makes a second stop(), such as the one from the destructor, leave no
      // process to kill.
      c->reset();
    }
  }
  *mode_.lock() = "none";
}

HarnessStatus HarnessManager::status() {
  bool running;
  {
    auto c = child_.lock();
    // The query also reaps a child that has ended, so it changes state although it only seems to
    // read.
    running = c->has_value() && (*c)->has_exited() == std::optional<bool>(false);
  }
  std::string mode = *mode_.lock();
  if (running) return HarnessStatus{true, mode, std::string(kRunningMessage)};
  // Holds a text only after a refused port or a failed echo start; storing a new child clears it.
  auto last = *last_error_.lock();
  return HarnessStatus{false, "none", last ? *last : std::string(kNotRunningMessage)};
}

}  // namespace tavrin::harness
