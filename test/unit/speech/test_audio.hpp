#pragma once
// Audio for the recognition tests, made at test time (test/support/spoken_audio.hpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test/support/spoken_audio.hpp"

namespace tavrin::test {

// A directory of its own for one test, removed with it.
struct AudioDir {
  std::filesystem::path path;
  AudioDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavrin-speech-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~AudioDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

inline std::filesystem::path spoken_wav(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
  auto out = dir / (name + ".wav");
  EXPECT_TRUE(testing::make_spoken_wav(out, text)) << "espeak-ng and sox are needed (scripts/install-deps.sh installs them)";
  return out;
}

inline std::filesystem::path silent_wav(const std::filesystem::path& dir, const std::string& name, int seconds) {
  auto out = dir / (name + ".wav");
  EXPECT_TRUE(testing::make_silent_wav(out, seconds)) << "sox is needed (scripts/install-deps.sh installs it)";
  return out;
}

}  // namespace tavrin::test
