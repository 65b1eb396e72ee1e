// Where new identities keep their wrapping key when no Secret Service is reachable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "fixture.hpp"
#include "identity/identity.hpp"
#include "identity/secret_service.hpp"

namespace identity_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace tavrin;

// Runs the test without any session bus: no address, and a runtime directory without a socket.
class NoSessionBus : public IdentityDirTest {
 protected:
  void SetUp() override {
    IdentityDirTest::SetUp();
    save("DBUS_SESSION_BUS_ADDRESS");
    save("XDG_RUNTIME_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    fs::create_directories(root_ / "run");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    IdentityDirTest::TearDown();
  }
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  void choose(identity::KeyStoreChoice choice) {
    identity::KeyStoreSettings s;
    s.choice = choice;
    s.key_file = key_file_;
    identity::configure_key_store(s);
    identity::testing::forget_cached_keys();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NoSessionBus, AutoFallsBackToTheKeyFileAndSaysSoOnce) {
  EXPECT_EQ(identity::secret_service::bus_unavailable_reason(), "no session bus");
  choose(identity::KeyStoreChoice::Auto);
  ::testing::internal::CaptureStderr();
  auto a = identity::load_or_create_identity(data_dir_);
  auto b = identity::load_or_create_identity(root_ / "second");
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(said, "identity: no session bus; the identity secret is sealed with the key file " + key_file_.string() +
                      " instead\n");
  const auto stored = json::parse(read_file(file()));
  EXPECT_THAT((*stored)["secret_key_hex"].get<std::string>(), StartsWith("sealed:v1:key-file:"));
  EXPECT_EQ(mode_of(key_file_), 0600u);
  EXPECT_EQ(mode_of(key_file_.parent_path()), 0700u);
}

TEST_F(NoSessionBus, WithNeitherStoreNothingIsWrittenAndBothCausesAreNamed) {
  choose(identity::KeyStoreChoice::Auto);
  write_file(root_ / "state", "a file where the key file's directory should be");
  auto r = identity::load_or_create_identity(data_dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "write identity: no session bus; the wrapping key file " + key_file_.string() +
                           " cannot be read: Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(NoSessionBus, AnAutolaunchAddressCountsAsNoBus) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:", 1);
  EXPECT_THAT(identity::secret_service::bus_unavailable_reason().value_or(""), HasSubstr("autolaunch"));
}

TEST_F(NoSessionBus, SecretServiceOnlyFailsCreationAndLoading) {
  choose(identity::KeyStoreChoice::SecretService);
  auto r = identity::load_or_create_identity(data_dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "write identity: no session bus");
  EXPECT_FALSE(fs::exists(file()));

  // A file sealed with the Secret Service cannot be opened without it, and stays as it is.
  const std::string text = identity::identity_file_text(
      "sealed:v1:secret-service:00112233445566778899aabbccddeeff:" + std::string(24, '0') + ":" + std::string(96, '0'),
      "");
  write_identity(text);
  choose(identity::KeyStoreChoice::Auto);
  r = identity::load_or_create_identity(data_dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "decode secret: no session bus");
  EXPECT_EQ(read_file(file()), text);
}

TEST(DefaultKeyFile, LiesInTheStateDirectoryOutsideTheDataDirectory) {
  const char* old = std::getenv("XDG_STATE_HOME");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_STATE_HOME", "/home/u/.local/state", 1);
  EXPECT_EQ(identity::default_key_file("/home/u/.local/share/app.id").value(),
            fs::path("/home/u/.local/state/app.id/identity-wrapping-key"));
  // A state directory that is the data directory's parent's child of the same name.
  ::setenv("XDG_STATE_HOME", "/home/u/data", 1);
  EXPECT_EQ(identity::default_key_file("/home/u/data/data").value(),
            fs::path("/home/u/data/data.keys/identity-wrapping-key"));
  if (saved) ::setenv("XDG_STATE_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace identity_test
