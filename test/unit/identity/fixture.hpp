#pragma once
// A fresh data directory and wrapping key file per test, outside the user's home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "identity/identity.hpp"
#include "identity/key_store.hpp"

namespace identity_test {

namespace fs = std::filesystem;

// Secret 3 and its x-only public key (BIP-340 test vector 0).
inline const std::string kSecret3 = "0000000000000000000000000000000000000000000000000000000000000003";
inline const std::string kPublic3 = "f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9";

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class IdentityDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavrin-identity-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    data_dir_ = root_ / "data" / "app";
    key_file_ = root_ / "state" / "identity-wrapping-key";
    use_key_file();
    // The key pair is kept in memory once the file has been unchanged for a while (its own tests
    // say how). Here every load reads the file: a test that forgets the cached wrapping keys to
    // stand for a new process would otherwise, when it runs slowly, get the kept key pair instead.
    tavrin::identity::testing::settle_file_changes_after(std::chrono::hours(24));
  }
  void TearDown() override {
    tavrin::identity::testing::settle_file_changes_after(std::chrono::seconds(2));
    tavrin::identity::configure_key_store({});
    tavrin::identity::testing::forget_cached_keys();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void use_key_file() {
    tavrin::identity::KeyStoreSettings s;
    s.choice = tavrin::identity::KeyStoreChoice::KeyFile;
    s.key_file = key_file_;
    tavrin::identity::configure_key_store(s);
    tavrin::identity::testing::forget_cached_keys();
  }
  fs::path file() const { return data_dir_ / "identity.json"; }
  void write_identity(const std::string& text) {
    fs::create_directories(data_dir_);
    write_file(file(), text);
  }

  fs::path root_;
  fs::path data_dir_;
  fs::path key_file_;
};

}  // namespace identity_test
