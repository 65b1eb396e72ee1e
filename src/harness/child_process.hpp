#pragma once
// A child process started with posix_spawnp, for the two sidecars (the agent harness and the
// computer-use driver). Standard input is inherited, standard output goes to the null device and
// standard error either to the null device or to a pipe that a thread of ours drains, so the child
// can never block on it. Descriptors of ours other than 0, 1 and 2 are not passed on.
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
  // Start the child as the leader of a new process group, so that stopping it also stops
  // whatever it started.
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
  // Releases the handle without stopping the process.
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Whether the process has ended (an ended process is reaped here). Nothing when the system
  // cannot tell.
  std::optional<bool> has_exited();

  // Kills the process (its whole group when it leads one), waits for it to end and releases the
  // handle. Errors of killing and waiting are ignored.
  void terminate_and_reap();

 private:
  struct Drain;
  ChildProcess(pid_t pid, bool group, std::unique_ptr<Drain> drain);
  void release();

  pid_t pid_ = -1;
  bool group_ = false;
  bool reaped_ = false;
  std::unique_ptr<Drain> drain_;
};

// The value of an environment variable; nothing when it is unset or not valid UTF-8.
std::optional<std::string> env_present(const char* name);

}  // namespace tavrin::sidecar
