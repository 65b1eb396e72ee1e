#include "identity/identity.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>

#include "base/common/text.hpp"
#include "base/encoding/hex.hpp"
#include "identity/file_io.hpp"
#include "identity/key_store.hpp"

namespace tavrin::identity {
namespace {

namespace fs = std::filesystem;

// Serialises load-or-create in this process (the page's thread and the pairing workers), and
// guards the cached identity below.
std::mutex g_identity_mutex;

// What tells one "identity.json" from another without reading it: a file rewritten in place or
// replaced, moved or restored changes at least one of these.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::timespec mtime{};
  std::timespec ctime{};

  static FileStamp of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The identity last loaded, so that signing neither reads nor unseals the file again while it
// stays the same file. The key pair keeps its secret in wiped memory.
struct CachedIdentity {
  fs::path data_dir;
  FileStamp stamp;
  std::string public_key_hex;
  crypto::KeyPair key_pair;
};
std::optional<CachedIdentity> g_cached;

// A file changed within the file system's timestamp granularity of an earlier change can keep its
// times (and size and inode), so a stamp is trusted only once the last change is this far back.
std::chrono::nanoseconds g_settled_after = std::chrono::seconds(2);

bool settled(const FileStamp& stamp) {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto ns = [](const std::timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto last_change = std::max(ns(stamp.mtime), ns(stamp.ctime));
  return last_change + g_settled_after < ns(now);
}

Result<StoredIdentity> read_stored(const fs::path& file) {
  auto bytes = files::read_regular_file(file);
  if (!bytes) return err("read identity: " + bytes.error());
  if (!text::is_valid_utf8(bytes->view())) return err("read identity: stream did not contain valid UTF-8");
  auto stored = StoredIdentity::json_record().decode_text(bytes->view());
  if (!stored) return err("parse identity: " + stored.error());
  return std::move(*stored);
}

Result<LoadedIdentity> load_stored(const fs::path& data_dir, const StoredIdentity& stored) {
  SecretBytes secret;
  if (is_sealed(stored.secret_key_hex)) {
    auto unsealed = unseal_secret(data_dir, stored.secret_key_hex);
    if (!unsealed) return err("decode secret: " + unsealed.error());
    secret = SecretBytes(unsealed->span());
  } else {
    auto decoded = encoding::hex_decode_secret(text::trim_unicode_ws(stored.secret_key_hex));
    if (!decoded) return err("decode secret: " + decoded.error());
    secret = std::move(*decoded);
  }
  if (secret.size() != 32) return err("secret key must be 32 bytes");
  auto kp = crypto::KeyPair::from_secret(std::span<const std::uint8_t, 32>(secret.data(), 32));
  if (!kp) return err("invalid secret: " + kp.error());
  std::string pk = kp->public_key_hex();
  return LoadedIdentity{std::move(pk), std::move(*kp), false};
}

Result<LoadedIdentity> load_existing(const fs::path& data_dir, const fs::path& file) {
  auto stored = read_stored(file);
  if (!stored) return std::move(stored).take_error();
  return load_stored(data_dir, *stored);
}

Result<LoadedIdentity> create(const fs::path& data_dir, const fs::path& file) {
  auto kp = crypto::KeyPair::generate();
  if (!kp) return std::move(kp).take_error();
  std::string pk = kp->public_key_hex();

  auto sealed = seal_secret(data_dir, kp->secret_key().span());
  if (!sealed) return err("write identity: " + sealed.error());
  const std::string text = identity_file_text(sealed->text, pk);

  auto placed = files::place_new_file(file, text, 0600);
  if (!placed) return err("write identity: " + placed.error());
  if (*placed == files::Placed::Created) return LoadedIdentity{std::move(pk), std::move(*kp), true};

  // Another process was first: its file stays, and a keyring item we made for ours goes.
  auto stored = read_stored(file);
  if (!stored) return std::move(stored).take_error();
  if (sealed->new_key_id && sealed_key_name(stored->secret_key_hex) != "secret-service:" + *sealed->new_key_id) {
    discard_new_key(data_dir, *sealed->new_key_id);
  }
  return load_stored(data_dir, *stored);
}

// ENOENT: absent; 0: present (whatever it is; `st` is filled); another errno: unknown.
int probe(const fs::path& file, struct stat* st = nullptr) {
  struct stat local {};
  if (::lstat(file.c_str(), st ? st : &local) == 0) return 0;
  return errno;
}

}  // namespace

std::string identity_file_text(std::string_view secret_key_field, std::string_view public_key_hex) {
  json::Value v = json::Value::object();
  v["secret_key_hex"] = std::string(secret_key_field);
  v["public_key_hex"] = std::string(public_key_hex);
  return json::dump_pretty(v);
}

Result<LoadedIdentity> load_or_create_identity(const fs::path& data_dir) {
  std::lock_guard lock(g_identity_mutex);
  const fs::path file = data_dir / kIdentityFileName;
  struct stat st {};
  // The kept identity while its file is unchanged (the directory holding it exists then, too).
  if (g_cached && g_cached->data_dir == data_dir && probe(file, &st) == 0 && g_cached->stamp == FileStamp::of(st)) {
    return LoadedIdentity{g_cached->public_key_hex, g_cached->key_pair, false};
  }
  g_cached.reset();
  if (auto made = fw::create_private_dir(data_dir); !made) return err("create app data dir: " + made.error());
  int state = probe(file, &st);
  if (state == ENOENT) return create(data_dir, file);
  if (state != 0) {
    // The file may exist; it must never be replaced, so this call fails instead.
    return err("read identity: " + files::os_error(state));
  }
  const FileStamp stamp = FileStamp::of(st);
  auto loaded = load_existing(data_dir, file);
  // Kept under the stamp taken before reading: should the file change in between, the next call
  // sees another stamp and reads it again.
  if (loaded && S_ISREG(st.st_mode) && settled(stamp)) {
    g_cached.emplace(CachedIdentity{data_dir, stamp, loaded->public_key_hex, loaded->key_pair});
  }
  return loaded;
}

Result<SecretString> load_identity(const fs::path& data_dir) {
  const fs::path file = data_dir / kIdentityFileName;
  if (probe(file) == ENOENT) {
    auto made = load_or_create_identity(data_dir);
    if (!made) return std::move(made).take_error();
  }
  auto stored = read_stored(file);
  if (!stored) return std::move(stored).take_error();
  if (!is_sealed(stored->secret_key_hex)) return SecretString(stored->secret_key_hex);
  auto unsealed = unseal_secret(data_dir, stored->secret_key_hex);
  if (!unsealed) return err("decode secret: " + unsealed.error());
  return encoding::hex_encode_secret(unsealed->span());
}

namespace testing {
void settle_file_changes_after(std::chrono::nanoseconds d) {
  std::lock_guard lock(g_identity_mutex);
  g_settled_after = d;
  g_cached.reset();
}
}  // namespace testing

Result<json::Value> identity_get_or_create(fw::AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return err("resolve app data dir: " + dir.error());
  auto loaded = load_or_create_identity(*dir);
  if (!loaded) return std::move(loaded).take_error();
  json::Value out = json::Value::object();
  out["public_key"] = loaded->public_key_hex;
  out["created"] = loaded->created;
  return out;
}

}  // namespace tavrin::identity
