// The Secret Service key store against a real keyring (gnome-keyring in a private D-Bus session)
// and against a service that never answers. These run only inside the session that
// test/identity/run-in-session.sh sets up, which names the situation in TAVRIN_TEST_KEYRING.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>

#include "base/encoding/hex.hpp"
#include "base/json/json.hpp"
#include "fixture.hpp"
#include "identity/identity.hpp"
#include "identity/secret_service.hpp"

namespace identity_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace tavrin;
namespace ss = tavrin::identity::secret_service;

// Compares the value of TAVRIN_TEST_KEYRING with the wanted name. An unset variable gives a null
// pointer and matches no name, so a plain run outside the session skips these tests instead of
// failing them. The std::string is needed because == on two char pointers would compare addresses.
bool situation_is(const char* want) {
  const char* s = std::getenv("TAVRIN_TEST_KEYRING");
  return s && std::string(s) == want;
}

// The suites below are aliases of this one fixture. TEST_F uses the alias as the suite name, so a
// test filter can pick one situation while the helpers are shared.
class KeyringTest : public IdentityDirTest {
 protected:
  void SetUp() override {
    IdentityDirTest::SetUp();
    // Auto is what lets the outcome vary between the tests: the sealed text names "secret-service"
    // when the keyring is open, and "key-file" when it is locked or silent.
    identity::KeyStoreSettings s;
    s.choice = identity::KeyStoreChoice::Auto;
    s.key_file = key_file_;
    // The service these tests talk to answers; how long it may take is not their subject (the
    // silent service's test is the bound's), and beside a CPU hog its first answer took over 2 s.
    s.secret_service_bound = std::chrono::milliseconds(60000);
    identity::configure_key_store(s);
    // A wrapping key left by an earlier test of the same process would let a load succeed without
    // asking the store under test.
    identity::testing::forget_cached_keys();
  }
  // Gives "" when the file does not parse, so the caller's own check of the text fails too and no
  // error result is dereferenced.
  std::string sealed_of(const fs::path& f) {
    auto v = json::parse(read_file(f));
    EXPECT_TRUE(v.ok());
    return v.ok() ? (*v)["secret_key_hex"].get<std::string>() : "";
  }
  // Expects a well-formed sealed text. For "sealed:v1:secret-service:0a1b:..." the three nested
  // finds stop at the colons 6, 9 and 24, so a is 25; the next colon is at 29, and the four
  // characters between them give "0a1b".
  static std::string key_id_of(const std::string& sealed) {
    // sealed:v1:<store>:<key id>:...
    std::size_t a = sealed.find(':', sealed.find(':', sealed.find(':') + 1) + 1) + 1;
    return sealed.substr(a, sealed.find(':', a) - a);
  }
  // The caller owns the returned reference and has to release it with g_object_unref. The message
  // is read before the error is freed.
  static SecretService* service() {
    GError* e = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e);
    EXPECT_NE(s, nullptr) << (e ? e->message : "");
    if (e) g_error_free(e);
    return s;
  }
  // Asks the keyring itself, not the code under test, how many items carry this attribute value.
  // Without SECRET_SEARCH_ALL the search would stop at the first match, and a second item for one
  // data directory would go unnoticed.
  static int count_items(const char* attribute, const std::string& value) {
    SecretService* s = service();
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    // The table is created without destroy functions, so it only borrows both pointers; value has
    // to outlive it.
    g_hash_table_insert(attrs, const_cast<char*>(attribute), const_cast<char*>(value.c_str()));
    GError* e = nullptr;
    GList* items = secret_service_search_sync(s, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &e);
    EXPECT_EQ(e, nullptr);
    int n = static_cast<int>(g_list_length(items));
    // Each list element holds a reference to its item, so the items are released along with the
    // list. No match is a null list, which counts as 0.
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attrs);
    g_object_unref(s);
    return n;
  }
  // Deletes the item behind the back of the identity code: the sealed file and a wrapping key
  // cached in memory stay as they are. The clear call returns true only if something was removed,
  // so this also proves that the item was there.
  static void remove_item(const std::string& key_id) {
    SecretService* s = service();
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, const_cast<char*>(ss::kKeyIdAttribute), const_cast<char*>(key_id.c_str()));
    GError* e = nullptr;
    EXPECT_TRUE(secret_service_clear_sync(s, nullptr, attrs, nullptr, &e));
    EXPECT_EQ(e, nullptr);
    g_hash_table_unref(attrs);
    g_object_unref(s);
  }
};

using SecretServiceKeyring = KeyringTest;

TEST_F(SecretServiceKeyring, SealsWithTheKeyringAndCachesTheWrappingKey) {
  if (!situation_is("unlocked")) GTEST_SKIP() << "needs the unlocked keyring session";
  ::testing::internal::CaptureStderr();
  auto made = identity::load_or_create_identity(data_dir_);
  // Falling back to the key file is announced on stderr, as the locked and silent tests show, so
  // empty output means the keyring was used at once.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made->created);
  const std::string sealed = sealed_of(file());
  EXPECT_THAT(sealed, StartsWith("sealed:v1:secret-service:"));
  EXPECT_FALSE(fs::exists(key_file_));
  EXPECT_EQ(count_items(ss::kDataDirAttribute, data_dir_.string()), 1);
  const std::string text = read_file(file());

  // Loading with the key read back from the keyring.
  identity::testing::forget_cached_keys();
  auto loaded = identity::load_or_create_identity(data_dir_);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->public_key_hex, made->public_key_hex);
  auto plain = identity::load_identity(data_dir_);
  ASSERT_TRUE(plain.ok()) << plain.error();
  // The two loads return the secret in different forms, one as hex text and one inside a key pair,
  // so the pair is encoded before they are compared.
  EXPECT_EQ(plain->view(), encoding::hex_encode(made->key_pair.secret_key().span()));

  // Once used, the wrapping key is held in memory: removing the item does not stop signing.
  remove_item(key_id_of(sealed));
  // Zero items here prove that the next load gets its key from memory and not from the keyring.
  EXPECT_EQ(count_items(ss::kDataDirAttribute, data_dir_.string()), 0);
  loaded = identity::load_or_create_identity(data_dir_);
  ASSERT_TRUE(loaded.ok()) << loaded.error();

  // A new process (no cache) cannot open it, and makes no new identity in its place.
  identity::testing::forget_cached_keys();
  // The second round shows that the first failure left nothing behind, such as a replacement key
  // or file, that would change the answer.
  for (int round = 0; round < 2; ++round) {
    loaded = identity::load_or_create_identity(data_dir_);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "decode secret: its wrapping key is missing from the Secret Service");
    auto s = identity::load_identity(data_dir_);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), loaded.error());
  }
  EXPECT_EQ(read_file(file()), text);
}

TEST_F(SecretServiceKeyring, OneItemPerDataDirectory) {
  if (!situation_is("unlocked")) GTEST_SKIP() << "needs the unlocked keyring session";
  auto first = identity::load_or_create_identity(data_dir_);
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string id = key_id_of(sealed_of(file()));
  // Only the file goes; the keyring item stays. The next creation finds that item by its data
  // directory and seals the new secret with the same wrapping key, so the public key changes while
  // the key id and the item count do not.
  fs::remove(file());
  identity::testing::forget_cached_keys();
  auto second = identity::load_or_create_identity(data_dir_);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second->created);
  EXPECT_NE(second->public_key_hex, first->public_key_hex);
  EXPECT_EQ(key_id_of(sealed_of(file())), id);
  EXPECT_EQ(count_items(ss::kDataDirAttribute, data_dir_.string()), 1);

  // Another data directory has its own item.
  auto other = identity::load_or_create_identity(root_ / "other");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_NE(key_id_of(sealed_of(root_ / "other" / "identity.json")), id);
}

using SecretServiceLocked = KeyringTest;

TEST_F(SecretServiceLocked, ALockedKeyringIsReportedWithoutPromptingAndNewIdentitiesFallBack) {
  if (!situation_is("unlocked")) GTEST_SKIP() << "needs the unlocked keyring session";
  // The identity is sealed while the keyring is still open, so that a file depending on it exists
  // before the lock.
  auto made = identity::load_or_create_identity(data_dir_);
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_THAT(sealed_of(file()), StartsWith("sealed:v1:secret-service:"));

  SecretService* s = service();
  GError* e = nullptr;
  SecretCollection* col = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &e);
  ASSERT_NE(col, nullptr) << (e ? e->message : "");
  // The list borrows col without taking a reference, so it is freed on its own and col is released
  // separately afterwards.
  GList* objects = g_list_append(nullptr, col);
  // The call returns how many objects were locked. Nothing here unlocks the keyring again, so
  // tests that need it open have to run before this one in the same session.
  EXPECT_GE(secret_service_lock_sync(s, objects, nullptr, nullptr, &e), 1) << (e ? e->message : "");
  g_list_free(objects);
  g_object_unref(col);
  g_object_unref(s);

  // A cached wrapping key would open the file in spite of the lock.
  identity::testing::forget_cached_keys();
  auto loaded = identity::load_or_create_identity(data_dir_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "decode secret: the keyring holding its wrapping key is locked");

  ::testing::internal::CaptureStderr();
  // An existing file depends on the one key that sealed it and can only fail, but a new identity
  // may be sealed with any store, so this call succeeds with the key file.
  auto other = identity::load_or_create_identity(root_ / "other");
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_THAT(sealed_of(root_ / "other" / "identity.json"), StartsWith("sealed:v1:key-file:"));
  EXPECT_THAT(said, StartsWith("identity: the default keyring is locked; the identity secret is sealed with the key file"));
}

// A bus name owner that swallows every call made to it.
class SilentService {
 public:
  SilentService() {
    GError* e = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    EXPECT_NE(address, nullptr);
    // Opens a connection of its own instead of the shared one from g_bus_get_sync, so the filter
    // affects no other user of the bus in this process.
    conn_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    g_free(address);
    EXPECT_NE(conn_, nullptr) << (e ? e->message : "");
    // The filter is in place before the name is requested, so no call sent to the name can slip
    // past it. The reply to RequestName is not a method call and still gets through.
    g_dbus_connection_add_filter(conn_, &SilentService::drop_calls, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
    EXPECT_NE(r, nullptr) << (e ? e->message : "");
    if (r) g_variant_unref(r);
  }
  ~SilentService() {
    if (conn_) g_object_unref(conn_);
  }

 private:
  // A filter owns the message it is given. Returning null drops it, which is why it is released
  // first; the caller then gets neither a reply nor an error and waits until its own limit ends
  // the call.
  static GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* m, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(m);
      return nullptr;
    }
    return m;
  }
  GDBusConnection* conn_ = nullptr;
};

using SecretServiceSilent = KeyringTest;

TEST_F(SecretServiceSilent, AServiceThatNeverAnswersIsCutOffAtTheBound) {
  if (!situation_is("silent")) GTEST_SKIP() << "needs the session with a silent Secret Service";
  // The name has to be owned before the first load, so that the calls reach an owner that stays
  // silent.
  SilentService silent;
  identity::KeyStoreSettings s;
  s.choice = identity::KeyStoreChoice::Auto;
  s.key_file = key_file_;
  s.secret_service_bound = std::chrono::milliseconds(300);
  identity::configure_key_store(s);

  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  auto made = identity::load_or_create_identity(data_dir_);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_THAT(sealed_of(file()), StartsWith("sealed:v1:key-file:"));
  EXPECT_THAT(said, StartsWith("identity: the Secret Service did not answer within 300 ms; "));

  // The fields have the shape of a real sealed text, so the load passes the format checks and gets
  // as far as asking the service for the key. The error below shows that it did.
  const std::string text = identity::identity_file_text(
      "sealed:v1:secret-service:00112233445566778899aabbccddeeff:" + std::string(24, '0') + ":" + std::string(96, '0'),
      "");
  write_identity(text);
  auto loaded = identity::load_or_create_identity(data_dir_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "decode secret: the Secret Service did not answer within 300 ms");
  // Two bounded waits, not the D-Bus default of 25 s each.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace identity_test
