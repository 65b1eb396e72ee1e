#pragma once
// Helpers shared by the harness tests: environment overrides, temporary repository roots with
// stand-in start scripts, free ports and looks at the process table.
#include "test/support/env_guard.hpp"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sidecar_test {

namespace fs = std::filesystem;

using ScopedEnv = tavrin::testing::EnvGuard;

class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "tavrin-sidecar-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << content;
}

inline fs::path stand_in_dir() { return fs::path(TAVRIN_SOURCE_DIR) / "test" / "sidecar"; }

// A start script that runs the stand-in harness with the given behaviour ("healthy",
// "other-app", "no-blank-line", "not-json" or "exit").
inline std::string start_script(const std::string& behaviour) {
  return "export FAKE_BEHAVIOUR=" + behaviour + "\n. '" + (stand_in_dir() / "start-stand-in.sh").string() + "'\n";
}

// A repository root with the marker and the chosen start scripts.
inline void make_repo(const fs::path& root, std::optional<std::string> zarnobot, std::optional<std::string> echo) {
  write_file(root / "docs" / "UPSTREAM.lock", "");
  if (zarnobot) write_file(root / "scripts" / "start-zarnobot-sidecar.sh", start_script(*zarnobot));
  if (echo) write_file(root / "scripts" / "start-harness-sidecar.sh", start_script(*echo));
}

inline std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline std::vector<int> read_pids(const fs::path& file) {
  std::vector<int> pids;
  std::ifstream in(file);
  int pid;
  while (in >> pid) pids.push_back(pid);
  return pids;
}

// Alive in the process table: some thread of it is listed and not a zombie. (An orphan nobody
// reaped stays listed as a zombie; a killed process's leader thread turns zombie while its other
// threads, which may still hold its sockets, are ending.)
inline bool pid_alive(int pid) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X') {
      return true;
    }
  }
  return false;
}

inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

}  // namespace sidecar_test
