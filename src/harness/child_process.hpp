#pragma once
// A child process for the two sidecars (the agent harness and the computer-use driver), tied to
// this program's life: it is killed when the program ends, however the program ends (a crash or
// kill -9 included). Standard input is inherited, standard output goes to the null device and
// standard error either to the null device or to a pipe that a thread of ours drains, so the child
// can never block on it. Descriptors of ours other than 0, 1 and 2 are not passed on; signal
// dispositions are the defaults and the signal mask is empty.
//
// How the tie holds: the kernel sends the child SIGKILL when the thread that started it ends
// (PR_SET_PDEATHSIG, set in the child before exec), so children are started from the main thread,
// which lives as long as the program. A child that leads a process group of its own also gets a
// lifeline: a small watcher process in the group holds the reading end of a pipe whose only
// writing end is ours; when it reads end-of-file (this program is gone) it kills the whole group,
// so whatever the child started goes too.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/result.hpp"

namespace tavrin::sidecar {

struct SpawnSpec {
  // Searched on the executable search path when it holds no "/".
  std::string program;
  // The arguments after the program name.
  std::vector<std::string> args;
  // Working directory; empty keeps ours.
  std::filesystem::path cwd;
  // Added to (or replacing in) our own environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Start the child as the leader of a new process group with a lifeline, so that stopping it,
  // or the end of this program, also stops whatever it started.
  bool own_process_group = false;
  // Standard error to a drained pipe instead of the null device.
  bool drain_stderr = false;
};

class ChildProcess {
 public:
  // Starts the program. Error: the system's error text (a missing program fails here, at once).
  static Result<ChildProcess> spawn(const SpawnSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Releases the handle without stopping the process (which still ends with the program).
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The child's process group, when it leads one.
  std::optional<pid_t> process_group() const { return group_ ? std::optional<pid_t>(pid_) : std::nullopt; }

  // Whether the process has ended (an ended process is reaped here). Nothing when the system
  // cannot tell.
  std::optional<bool> has_exited();

  // Kills the process (its whole group when it leads one), waits for it to end and releases the
  // handle. Errors of killing and waiting are ignored.
  void terminate_and_reap();

 private:
  struct Drain;
  ChildProcess(pid_t pid, bool group, pid_t watcher, int lifeline, std::unique_ptr<Drain> drain);
  void release();

  pid_t pid_ = -1;
  bool group_ = false;
  bool reaped_ = false;
  pid_t watcher_ = -1;  // the lifeline's watcher, in the child's group
  int lifeline_ = -1;   // our writing end of the lifeline
  std::unique_ptr<Drain> drain_;
};

// Whether a process of process group `pgid` holds a socket listening on TCP `port` that accepts
// connections to 127.0.0.1 (read from /proc). False when it cannot be told.
bool group_listens_on(pid_t pgid, std::uint16_t port);

// The value of an environment variable; nothing when it is unset or not valid UTF-8.
std::optional<std::string> env_present(const char* name);

}  // namespace tavrin::sidecar
