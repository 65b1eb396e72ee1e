#include "harness/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/common/text.hpp"

extern char** environ;

namespace tavrin::sidecar {
namespace {

std::string errno_text(int e) { return std::strerror(e); }

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

bool env_name_is(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

// The posix_spawn attribute and file-action objects, destroyed on every path.
struct SpawnObjects {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool attr_ok = false;
  bool actions_ok = false;
  ~SpawnObjects() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

// Reads and discards the child's standard error until it closes or we are told to stop.
struct ChildProcess::Drain {
  int read_fd = -1;
  int stop_read = -1;
  int stop_write = -1;
  std::thread thread;

  ~Drain() {
    if (thread.joinable()) {
      char b = 1;
      (void)!::write(stop_write, &b, 1);
      thread.join();
    }
    close_fd(read_fd);
    close_fd(stop_read);
    close_fd(stop_write);
  }

  void start() {
    thread = std::thread([fd = read_fd, stop = stop_read] {
      char buf[4096];
      for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents != 0) {
          ssize_t got = ::read(fd, buf, sizeof buf);
          if (got == 0) return;
          if (got < 0 && errno != EINTR && errno != EAGAIN) return;
        }
      }
    });
  }
};

ChildProcess::ChildProcess(pid_t pid, bool group, std::unique_ptr<Drain> drain)
    : pid_(pid), group_(group), drain_(std::move(drain)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      reaped_(other.reaped_),
      drain_(std::move(other.drain_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    group_ = other.group_;
    reaped_ = other.reaped_;
    drain_ = std::move(other.drain_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  drain_.reset();
  pid_ = -1;
}

Result<ChildProcess> ChildProcess::spawn(const SpawnSpec& spec) {
  SpawnObjects o;
  if (int e = posix_spawnattr_init(&o.attr); e != 0) return err(errno_text(e));
  o.attr_ok = true;
  if (int e = posix_spawn_file_actions_init(&o.actions); e != 0) return err(errno_text(e));
  o.actions_ok = true;

  // Default signal handling and an empty signal mask, whatever ours are.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&o.attr, &empty);
  posix_spawnattr_setsigdefault(&o.attr, &defaults);
  if (spec.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&o.attr, 0);
  }
  posix_spawnattr_setflags(&o.attr, flags);

  std::unique_ptr<Drain> drain;
  int write_end = -1;  // our copy of the child's standard-error pipe end, closed once spawned
  struct CloseOnExit {
    int& fd;
    ~CloseOnExit() { close_fd(fd); }
  } close_write_end{write_end};

  int e = posix_spawn_file_actions_addopen(&o.actions, 1, "/dev/null", O_WRONLY, 0);
  if (e == 0 && spec.drain_stderr) {
    drain = std::make_unique<Drain>();
    int p[2];
    int s[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return err(errno_text(errno));
    drain->read_fd = p[0];
    write_end = p[1];
    if (::pipe2(s, O_CLOEXEC) != 0) return err(errno_text(errno));
    drain->stop_read = s[0];
    drain->stop_write = s[1];
    e = posix_spawn_file_actions_adddup2(&o.actions, write_end, 2);
  } else if (e == 0) {
    e = posix_spawn_file_actions_addopen(&o.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(&o.actions, 3);
  if (e == 0 && !spec.cwd.empty()) e = posix_spawn_file_actions_addchdir_np(&o.actions, spec.cwd.c_str());
  if (e != 0) return err(errno_text(e));

  // argv and envp; the strings live in these vectors until the spawn returns.
  std::vector<std::string> arg_strings;
  arg_strings.push_back(spec.program);
  for (const auto& a : spec.args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** p = environ; p && *p; ++p) {
    bool replaced = false;
    for (const auto& [name, value] : spec.env) replaced = replaced || env_name_is(*p, name);
    if (!replaced) env_strings.emplace_back(*p);
  }
  for (const auto& [name, value] : spec.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  e = posix_spawnp(&pid, spec.program.c_str(), &o.actions, &o.attr, argv.data(), envp.data());
  if (e != 0) return err(errno_text(e));
  close_fd(write_end);
  if (drain) drain->start();
  return ChildProcess(pid, spec.own_process_group, std::move(drain));
}

std::optional<bool> ChildProcess::has_exited() {
  if (pid_ <= 0) return std::nullopt;
  if (reaped_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return std::nullopt;
  if (r == 0) return false;
  reaped_ = true;
  return true;
}

void ChildProcess::terminate_and_reap() {
  if (pid_ <= 0) return;
  if (group_) {
    // The whole group, also when its leader (the script's shell) has already ended: what it
    // started may still be running.
    ::kill(-pid_, SIGKILL);
  } else if (!reaped_) {
    ::kill(pid_, SIGKILL);
  }
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  release();
}

std::optional<std::string> env_present(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string s(v);
  if (!text::is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace tavrin::sidecar
