#include "harness/child_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <iterator>
#include <thread>
#include <variant>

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

// The file to execute, found as execvp would find it. Error: an errno value.
std::variant<std::string, int> resolve_program(const std::string& program) {
  if (program.empty()) return ENOENT;
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/bin:/usr/bin";
  int failure = ENOENT;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      failure = EACCES;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return failure;
}

// ---- in a forked child: async-signal-safe calls only ----

void reset_signals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);  // some are refused: fine
  }
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
}

int max_fd() {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > 65536) return 65536;
  return static_cast<int>(rl.rlim_cur);
}

// Closes every descriptor from `from` on when exec runs.
void cloexec_from(int from) {
  if (::close_range(static_cast<unsigned>(from), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = from, end = max_fd(); fd < end; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Closes every descriptor but `keep`.
void close_all_but(int keep) {
  if (::close_range(0, static_cast<unsigned>(keep - 1), 0) == 0 &&
      ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0) {
    return;
  }
  for (int fd = 0, end = max_fd(); fd < end; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

[[noreturn]] void fail_in_child(int report_fd, int e) {
  (void)!::write(report_fd, &e, sizeof e);
  ::_exit(127);
}

// The lifeline's watcher: waits for the end of the pipe (this program is gone), then kills the
// process group it joined.
[[noreturn]] void watch_lifeline(int read_end, pid_t pgid) {
  reset_signals();
  ::setpgid(0, pgid);
  close_all_but(read_end);
  for (;;) {
    char c;
    ssize_t n = ::read(read_end, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::kill(-pgid, SIGKILL);
  ::_exit(0);
}

// Forks with every signal blocked in the forking thread, so that none of our handlers runs in
// the child before it has reset them.
pid_t fork_quietly() {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

// Writing ends of lifelines whose child was released without being stopped: kept open until the
// program ends, so that their groups still end with it.
std::mutex g_kept_mutex;
std::vector<int>& kept_lifelines() {
  static std::vector<int> fds;
  return fds;
}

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

ChildProcess::ChildProcess(pid_t pid, bool group, pid_t watcher, int lifeline, std::unique_ptr<Drain> drain)
    : pid_(pid), group_(group), watcher_(watcher), lifeline_(lifeline), drain_(std::move(drain)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      reaped_(other.reaped_),
      watcher_(std::exchange(other.watcher_, -1)),
      lifeline_(std::exchange(other.lifeline_, -1)),
      drain_(std::move(other.drain_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    group_ = other.group_;
    reaped_ = other.reaped_;
    watcher_ = std::exchange(other.watcher_, -1);
    lifeline_ = std::exchange(other.lifeline_, -1);
    drain_ = std::move(other.drain_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  drain_.reset();
  if (lifeline_ >= 0) {
    std::lock_guard lock(g_kept_mutex);
    kept_lifelines().push_back(std::exchange(lifeline_, -1));
  }
  pid_ = -1;
  watcher_ = -1;
}

Result<ChildProcess> ChildProcess::spawn(const SpawnSpec& spec) {
  // Everything the child needs is made here: after fork it may only call async-signal-safe
  // functions.
  auto resolved = resolve_program(spec.program);
  if (auto* e = std::get_if<int>(&resolved)) return err(errno_text(*e));
  const std::string file = std::get<std::string>(resolved);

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
  const std::string cwd = spec.cwd.string();

  struct Fds {
    int null_out = -1, err_out = -1, report[2] = {-1, -1}, lifeline[2] = {-1, -1};
    ~Fds() {
      for (int* fd : {&null_out, &err_out, &report[0], &report[1], &lifeline[0], &lifeline[1]}) close_fd(*fd);
    }
  } fds;
  fds.null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fds.null_out < 0) return err(errno_text(errno));
  std::unique_ptr<Drain> drain;
  if (spec.drain_stderr) {
    drain = std::make_unique<Drain>();
    int p[2];
    int s[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return err(errno_text(errno));
    drain->read_fd = p[0];
    fds.err_out = p[1];
    if (::pipe2(s, O_CLOEXEC) != 0) return err(errno_text(errno));
    drain->stop_read = s[0];
    drain->stop_write = s[1];
  }
  if (::pipe2(fds.report, O_CLOEXEC) != 0) return err(errno_text(errno));
  if (spec.own_process_group && ::pipe2(fds.lifeline, O_CLOEXEC) != 0) return err(errno_text(errno));

  const pid_t parent = ::getpid();
  pid_t pid = fork_quietly();
  if (pid < 0) return err(errno_text(errno));
  if (pid == 0) {
    const int report = fds.report[1];
    reset_signals();
    // Killed when the thread that started us ends (the main thread: the program's whole life).
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report, errno);
    if (::getppid() != parent) ::_exit(127);  // the program ended before the tie was made
    if (spec.own_process_group && ::setpgid(0, 0) != 0) fail_in_child(report, errno);
    if (::dup2(fds.null_out, 1) < 0) fail_in_child(report, errno);
    if (::dup2(fds.err_out >= 0 ? fds.err_out : fds.null_out, 2) < 0) fail_in_child(report, errno);
    cloexec_from(3);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) fail_in_child(report, errno);
    ::execve(file.c_str(), argv.data(), envp.data());
    fail_in_child(report, errno);
  }
  if (spec.own_process_group) ::setpgid(pid, pid);  // also from here, so no later step races it
  close_fd(fds.report[1]);
  close_fd(fds.err_out);
  // End of file: the exec happened. An errno value: it did not.
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(fds.report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err(errno_text(child_errno));
  }

  pid_t watcher = -1;
  if (spec.own_process_group) {
    watcher = fork_quietly();
    if (watcher == 0) watch_lifeline(fds.lifeline[0], pid);
    if (watcher < 0) {
      int e = errno;
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return err(errno_text(e));
    }
    close_fd(fds.lifeline[0]);
  }
  if (drain) drain->start();
  return ChildProcess(pid, spec.own_process_group, watcher, std::exchange(fds.lifeline[1], -1), std::move(drain));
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
  if (watcher_ > 0) {
    ::kill(watcher_, SIGKILL);  // in the group already, unless it could not join it
    while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close_fd(lifeline_);
  release();
}

namespace {

// Socket inodes of listeners on `port` that take connections to 127.0.0.1 (any address,
// 127.0.0.1, or their IPv6 forms), from one of /proc/net/tcp and /proc/net/tcp6.
void listening_inodes(const char* table, std::uint16_t port, std::vector<std::string>& out) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  char want_port[8];
  std::snprintf(want_port, sizeof want_port, "%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    auto colon = local.rfind(':');
    if (state != "0A" || colon == std::string::npos || local.substr(colon + 1) != want_port) continue;
    std::string addr = local.substr(0, colon);
    if (addr == "00000000" || addr == "0100007F" || addr == std::string(32, '0') ||
        addr == "0000000000000000FFFF00000100007F") {
      out.push_back(inode);
    }
  }
}

// The process group of a process, from /proc/<pid>/stat; -1 when it cannot be read.
pid_t process_group_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 1));
  std::string state, ppid;
  long pgrp = -1;
  if (!(rest >> state >> ppid >> pgrp)) return -1;
  return static_cast<pid_t>(pgrp);
}

}  // namespace

bool group_listens_on(pid_t pgid, std::uint16_t port) {
  std::vector<std::string> inodes;
  listening_inodes("/proc/net/tcp", port, inodes);
  listening_inodes("/proc/net/tcp6", port, inodes);
  if (inodes.empty()) return false;
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (!found) {
    dirent* e = ::readdir(proc);
    if (!e) break;
    std::string pid = e->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || process_group_of(pid) != pgid) continue;
    std::string fd_dir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fd_dir.c_str());
    if (!fds) continue;
    while (dirent* f = ::readdir(fds)) {
      char target[64];
      ssize_t n = ::readlinkat(::dirfd(fds), f->d_name, target, sizeof target - 1);
      if (n <= 0) continue;
      std::string link(target, static_cast<std::size_t>(n));
      for (const auto& inode : inodes) {
        if (link == "socket:[" + inode + "]") found = true;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

std::optional<std::string> env_present(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string s(v);
  if (!text::is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace tavrin::sidecar
