#pragma once
// Tests and benchmarks only: speech made at run time, as a microphone would give it. espeak-ng
// speaks a sentence in the voice the generic US English recognition model hears best among its
// own (checked on Debian 12's), sox writes it at 16 kHz mono with a little silence around the
// words and a room's faint noise under them (digital silence throws the recognizer off), the same
// way each time (sox -R). The desktop suite makes its test source the same way
// (test/desktop/app/app.test.mjs).
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tavrin::testing {

// Runs a program found on the PATH; true when it exited with 0.
inline bool run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes `out` (and three work files beside it); false when espeak-ng or sox failed or is missing.
inline bool make_spoken_wav(const std::filesystem::path& out, const std::string& text) {
  auto beside = [&](const char* part) { return out.parent_path() / (out.stem().string() + part + ".wav"); };
  const std::string raw = beside("-raw"), clean = beside("-clean"), room = beside("-room");
  return run_program({"espeak-ng", "-v", "en-us+m3", "-w", raw, text}) &&
         run_program({"sox", "-R", raw, "-r", "16000", "-c", "1", "-b", "16", clean, "pad", "0.3", "1"}) &&
         run_program({"sox", "-R", clean, room, "synth", "brownnoise", "vol", "0.003"}) &&
         run_program({"sox", "-R", "-m", clean, room, out.string()});
}

// Digital silence, 16 kHz mono.
inline bool make_silent_wav(const std::filesystem::path& out, int seconds) {
  return run_program({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", out.string(), "trim", "0", std::to_string(seconds)});
}

}  // namespace tavrin::testing
