// The key pair kept in memory after the first load: used while "identity.json" stays the same
// file, dropped for any change to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "identity/identity.hpp"
#include "identity/signing.hpp"

namespace identity_test {
namespace {

using ::testing::StartsWith;
using namespace tavrin;
using identity::load_or_create_identity;

class KeptIdentity : public IdentityDirTest {
 protected:
  void SetUp() override {
    IdentityDirTest::SetUp();
    // No waiting for coarse timestamps here; each step below lets a moment pass instead.
    identity::testing::settle_file_changes_after(std::chrono::nanoseconds(0));
  }
  void TearDown() override {
    identity::testing::settle_file_changes_after(std::chrono::seconds(2));
    IdentityDirTest::TearDown();
  }
  static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

  // Loads the identity, so that it is kept from then on.
  std::string load_and_keep() {
    pause();
    auto r = load_or_create_identity(data_dir_);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->public_key_hex : "";
  }
};

TEST_F(KeptIdentity, IsUsedWhileTheFileStaysTheSameAndReadAgainOnceItChanges) {
  ASSERT_TRUE(load_or_create_identity(data_dir_).ok());
  const std::string pk = load_and_keep();

  // Without the wrapping key the file cannot be unsealed, yet the kept key pair signs on.
  fs::remove(key_file_);
  identity::testing::forget_cached_keys();
  for (int i = 0; i < 2; ++i) {
    auto r = identity::sign_event(data_dir_, identity::SignEventRequest{});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->pubkey, pk);
  }

  // Touching the file is a change: it is read again, and now fails as any read would.
  pause();
  ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), nullptr, 0), 0);
  auto r = load_or_create_identity(data_dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "decode secret: the wrapping key file " + key_file_.string() + " is missing");
}

TEST_F(KeptIdentity, AChangedRemovedOrDamagedFileIsNeverServedFromMemory) {
  ASSERT_TRUE(load_or_create_identity(data_dir_).ok());
  const std::string original = read_file(file());

  // Another sealed identity of the same length, from a second data directory.
  const fs::path other_dir = root_ / "other";
  auto other = load_or_create_identity(other_dir);
  ASSERT_TRUE(other.ok()) << other.error();
  const std::string other_text = read_file(other_dir / "identity.json");
  ASSERT_EQ(other_text.size(), original.size());

  struct Case {
    const char* name;
    std::function<void()> change;
    std::string public_key;  // or, when the load fails:
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"rewritten in place with another key",
       [&] { write_file(file(), "{\n  \"secret_key_hex\": \"" + kSecret3 + "\",\n  \"public_key_hex\": \"\"\n}"); },
       kPublic3, ""},
      {"replaced by another identity's file",
       [&] {
         write_file(data_dir_ / "next", other_text);
         fs::rename(data_dir_ / "next", file());
       },
       other->public_key_hex, ""},
      {"damaged in place", [&] { write_file(file(), "{\"secret_key_hex\": "); }, "", "parse identity: "},
      {"emptied", [&] { write_file(file(), ""); }, "", "parse identity: "},
      {"a directory in its place",
       [&] {
         fs::remove(file());
         fs::create_directory(file());
       },
       "", "read identity: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file());
    write_file(file(), original);
    const std::string kept = load_and_keep();
    ASSERT_NE(kept, "");
    pause();
    c.change();
    auto r = load_or_create_identity(data_dir_);
    // What a first load of the changed file gives, with nothing kept.
    identity::testing::settle_file_changes_after(std::chrono::nanoseconds(0));
    auto fresh = load_or_create_identity(data_dir_);
    if (c.public_key.empty()) {
      ASSERT_FALSE(r.ok());
      ASSERT_FALSE(fresh.ok());
      EXPECT_EQ(r.error(), fresh.error());
      EXPECT_THAT(r.error(), StartsWith(c.error_start));
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->public_key_hex, c.public_key);
    }
  }

  // Removed: a new identity is made, as for a first start.
  fs::remove_all(file());
  write_file(file(), original);
  const std::string kept = load_and_keep();
  fs::remove(file());
  auto made = load_or_create_identity(data_dir_);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made->created);
  EXPECT_NE(made->public_key_hex, kept);
}

}  // namespace
}  // namespace identity_test
