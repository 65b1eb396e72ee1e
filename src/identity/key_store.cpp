/*
 * Seals the identity secret under a wrapping key that is kept elsewhere, in the Secret Service or
 * in a key file, and opens it again. Sealing picks a store from the settings, gets or creates its
 * key and writes the store's name and the key's id into the sealed text; unsealing parses that
 * text and goes back to the store it names. Keys once used stay in a process-wide cache under
 * g_store_mutex. The settings have a mutex of their own, because they are read while the store
 * mutex is held; the order is store first, then settings.
 */
#include "identity/key_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/common/text.hpp"
#include "base/crypto/primitives.hpp"
#include "base/encoding/hex.hpp"
#include "framework/core/app.hpp"
#include "identity/aead.hpp"
#include "identity/file_io.hpp"
#include "identity/secret_service.hpp"

namespace tavrin::identity {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVersion = "v1";
constexpr std::string_view kStoreSecretService = "secret-service";
constexpr std::string_view kStoreKeyFile = "key-file";
constexpr std::string_view kKeyFileName = "identity-wrapping-key";

std::mutex g_settings_mutex;
KeyStoreSettings g_settings;

// Wrapping keys by "<store>:<key id>", and whether the fallback has been announced. Guarded by
// g_store_mutex, which also serialises the Secret Service and key file operations.
std::mutex g_store_mutex;
std::map<std::string, Secret32>& key_cache() {
  static std::map<std::string, Secret32> cache;
  return cache;
}
bool g_fallback_announced = false;

std::string cache_name(std::string_view store, std::string_view key_id) {
  return std::string(store) + ":" + std::string(key_id);
}

// The leading part of the sealed text, which is also its associated data. Editing the store or key
// id in a stored secret therefore makes opening fail, and changing this layout would make existing
// sealed secrets unreadable.
std::string header_of(std::string_view store, std::string_view key_id) {
  return std::string(kSealedPrefix) + std::string(kVersion) + ":" + std::string(store) + ":" + std::string(key_id);
}

bool is_lower_hex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// ---- key file ----

std::string key_file_id(const Secret32& key) {
  // The id is the first 16 bytes of a SHA-256 over this text and the key, giving the 32 hex digits
  // that unseal_secret requires. It reveals which key is meant without revealing the key. The text
  // must not change: ids in existing files would no longer match their key.
  std::string material = "tavrin identity key file id:";
  SecretBytes buf = SecretBytes::from_text(material);
  buf.append(key.span());
  auto digest = crypto::sha256(buf.span());
  return encoding::hex_encode(std::span<const std::uint8_t>(digest.data(), 16));
}

Result<fs::path> key_file_path(const fs::path& data_dir) {
  KeyStoreSettings s = key_store_settings();
  if (s.key_file) return *s.key_file;
  return default_key_file(data_dir);
}

// Reads the key file. Error: the cause. `missing` is set when it does not exist.
Result<Secret32> read_key_file(const fs::path& path, bool* missing = nullptr) {
  files::FileFacts facts;
  auto bytes = files::read_regular_file(path, &facts);
  if (missing) *missing = facts.missing;
  if (facts.missing) return err("the wrapping key file " + path.string() + " is missing");
  if (!bytes) return err("the wrapping key file " + path.string() + " cannot be read: " + bytes.error());
  // Past the read error above, the facts describe the very file that was opened. Mode 0600 passes;
  // 0640 leaves 040 after the mask and is refused, even if the content is a good key.
  if (facts.owner != ::geteuid() || (facts.mode & 077) != 0) {
    return err("the wrapping key file " + path.string() + " may be read by other users");
  }
  Secret32 key;
  // The file is written with a line feed after the digits, which has to go before decoding.
  std::string_view text = text::trim_ascii_ws(bytes->view());
  if (!encoding::hex_decode_into(text, key.span()).ok()) {
    return err("the wrapping key file " + path.string() + " is damaged");
  }
  return key;
}

// The key of the key file, creating the file (and its directory, 0700) when it does not exist.
Result<Secret32> key_file_get_or_create(const fs::path& path) {
  bool missing = false;
  auto existing = read_key_file(path, &missing);
  // Only an absent file leads to a new key. A damaged, unreadable or too widely readable one is
  // reported instead, since secrets may still be sealed with the key it holds.
  if (existing || !missing) return existing;
  if (auto d = fw::create_private_dir(path.parent_path()); !d) {
    return err("cannot create the directory of the wrapping key file " + path.string() + ": " + d.error());
  }
  Secret32 key;
  if (auto r = crypto::random_bytes(key.span()); !r) return std::move(r).take_error();
  SecretString text = encoding::hex_encode_secret(key.span());
  text += "\n";
  auto placed = files::place_new_file(path, text.view(), 0600);
  if (!placed) return err("cannot write the wrapping key file " + path.string() + ": " + placed.error());
  // Another process placed its file first. Its key is read and ours dropped, so that both seal
  // with the key that is really on disk.
  if (*placed == files::Placed::Exists) return read_key_file(path);
  return key;
}

// `store` views one of the constants above, so it stays valid however long this is kept.
struct ChosenKey {
  std::string_view store;
  std::string key_id;
  Secret32 key;
  bool created = false;  // a new Secret Service item
};

// The directory's name in the Secret Service: "/x/./app" and "/x/app" both become "/x/app".
// Symbolic links are not resolved, and a relative path depends on the working directory.
std::string service_data_dir(const fs::path& data_dir) { return fs::absolute(data_dir).lexically_normal().string(); }

// Tries the Secret Service unless the settings ask for the key file; the key file is the fallback
// unless they insist on the service. The caller holds g_store_mutex, which g_fallback_announced
// relies on.
Result<ChosenKey> key_for_sealing(const fs::path& data_dir) {
  KeyStoreSettings s = key_store_settings();
  std::optional<std::string> service_failure;
  if (s.choice != KeyStoreChoice::KeyFile) {
    auto wk = secret_service::find_or_create_key(service_data_dir(data_dir), s.secret_service_bound);
    if (wk) return ChosenKey{kStoreSecretService, std::move(wk->key_id), std::move(wk->key), wk->created};
    if (s.choice == KeyStoreChoice::SecretService) return std::move(wk).take_error();
    service_failure = wk.error();
  }
  auto path = key_file_path(data_dir);
  auto key = path ? key_file_get_or_create(*path) : Result<Secret32>(err("no place for the wrapping key file: " + path.error()));
  if (!key) {
    // With both stores failing, both causes are given, as either one could be put right.
    if (service_failure) return err(*service_failure + "; " + key.error());
    return std::move(key).take_error();
  }
  if (service_failure && !g_fallback_announced) {
    g_fallback_announced = true;
    std::fprintf(stderr, "identity: %s; the identity secret is sealed with the key file %s instead\n",
                 service_failure->c_str(), path->c_str());
    std::fflush(stderr);
  }
  std::string id = key_file_id(*key);
  return ChosenKey{kStoreKeyFile, std::move(id), std::move(*key)};
}

// Follows the store named in the sealed text, not the configured choice, so secrets sealed before
// a change of that setting still open. Nothing is created here: a new key could not open an old
// box. The id comparison tells a replaced key file apart from a damaged box.
Result<Secret32> key_for_unsealing(const fs::path& data_dir, std::string_view store, const std::string& key_id) {
  KeyStoreSettings s = key_store_settings();
  if (store == kStoreSecretService) return secret_service::lookup_key(key_id, s.secret_service_bound);
  auto path = key_file_path(data_dir);
  if (!path) return err("no place for the wrapping key file: " + path.error());
  auto key = read_key_file(*path);
  if (!key) return key;
  if (key_file_id(*key) != key_id) return err("the wrapping key file " + path->string() + " holds another key");
  return key;
}

}  // namespace

void configure_key_store(KeyStoreSettings settings) {
  std::lock_guard lock(g_settings_mutex);
  g_settings = std::move(settings);
}

KeyStoreSettings key_store_settings() {
  std::lock_guard lock(g_settings_mutex);
  return g_settings;
}

// Puts the key file under the user's state directory and outside the data directory, so that key
// and sealed secret do not lie together. With HOME=/home/u and data in /home/u/.local/share/app it
// gives /home/u/.local/state/app/identity-wrapping-key. An XDG_STATE_HOME that is empty or
// relative is ignored.
Result<fs::path> default_key_file(const fs::path& data_dir) {
  fs::path base;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return err("no home directory (HOME is not set)");
    base = fs::path(home) / ".local" / "state";
  }
  fs::path dir = fs::absolute(data_dir).lexically_normal();
  std::string name = dir.filename().string();
  if (name.empty()) name = "identity";
  fs::path candidate = (base / name).lexically_normal();
  // Purely textual: the directory itself gives "." and counts as inside, a sibling starts with
  // "..". With data in /s/app and XDG_STATE_HOME=/s the candidate is /s/app itself, so /s/app.keys
  // is taken. If the state directory lies within the data directory, the second name is inside as
  // well and the call fails.
  auto inside = [&](const fs::path& p) {
    auto rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
  };
  if (inside(candidate)) candidate = (base / (name + ".keys")).lexically_normal();
  if (inside(candidate)) return err("the state directory lies inside the data directory");
  return candidate / kKeyFileName;
}

// Looks at the prefix alone, so a damaged sealed text still counts as sealed and gets
// unseal_secret's error rather than being taken for plain hex.
bool is_sealed(std::string_view stored) {
  return text::trim_unicode_ws(stored).substr(0, kSealedPrefix.size()) == kSealedPrefix;
}

Result<SealedSecret> seal_secret(const fs::path& data_dir, std::span<const std::uint8_t, 32> secret) {
  std::lock_guard lock(g_store_mutex);
  auto chosen = key_for_sealing(data_dir);
  if (!chosen) return std::move(chosen).take_error();
  // A fresh nonce for each sealing, because one wrapping key may seal several secrets and
  // ChaCha20-Poly1305 breaks down when a key and nonce pair is used twice.
  std::array<std::uint8_t, aead::kNonceSize> nonce{};
  if (auto r = crypto::random_bytes(nonce); !r) return std::move(r).take_error();
  const std::string header = header_of(chosen->store, chosen->key_id);
  auto box = aead::seal(chosen->key.span(), nonce, crypto::as_bytes(header), secret);
  if (!box) return err("sealing failed: " + box.error());
  // Lets the next unseal_secret in this process do without the store.
  key_cache().insert_or_assign(cache_name(chosen->store, chosen->key_id), chosen->key);
  SealedSecret out{header + ":" + encoding::hex_encode(nonce) + ":" + encoding::hex_encode(*box), std::nullopt};
  // Set only for an item made by this call, so a caller whose file was not placed can discard it
  // without touching a key that was there before.
  if (chosen->created) out.new_key_id = chosen->key_id;
  return out;
}

// Gives "<store>:<key id>", the same form as cache_name. After the prefix, "v1:key-file:ab:..."
// has its colons at 2, 11 and 14, so 11 characters from position 3 are taken: "key-file:ab". The
// version, store and id are not checked, but a colon must follow the id.
std::optional<std::string> sealed_key_name(std::string_view stored) {
  std::string_view s = text::trim_unicode_ws(stored);
  if (s.substr(0, kSealedPrefix.size()) != kSealedPrefix) return std::nullopt;
  s.remove_prefix(kSealedPrefix.size());
  // v1:<store>:<key id>:...
  std::size_t store_at = s.find(':');
  if (store_at == std::string_view::npos) return std::nullopt;
  std::size_t id_at = s.find(':', store_at + 1);
  if (id_at == std::string_view::npos) return std::nullopt;
  std::size_t end = s.find(':', id_at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(s.substr(store_at + 1, end - store_at - 1));
}

void discard_new_key(const fs::path& data_dir, const std::string& key_id) {
  std::lock_guard lock(g_store_mutex);
  // Forgotten first, whether or not the removal succeeds. A failed removal is only reported, since
  // the caller goes on with another key.
  key_cache().erase(cache_name(kStoreSecretService, key_id));
  auto removed = secret_service::delete_key(service_data_dir(data_dir), key_id, key_store_settings().secret_service_bound);
  if (!removed) {
    std::fprintf(stderr, "identity: the unused wrapping key %s stays in the Secret Service: %s\n", key_id.c_str(),
                 removed.error().c_str());
    std::fflush(stderr);
  }
}

Result<Secret32> unseal_secret(const fs::path& data_dir, std::string_view stored) {
  std::string_view s = text::trim_unicode_ws(stored);
  // sealed:v1:<store>:<key id>:<nonce>:<box>
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Empty parts are kept ("a::b" gives three), so the count of six below catches a missing or an
  // extra colon.
  for (;;) {
    std::size_t colon = s.find(':', start);
    parts.push_back(s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 6 || parts[0] != "sealed") return err("the sealed secret is malformed");
  if (parts[1] != kVersion) return err("the sealed secret has an unknown version `" + std::string(parts[1]) + "`");
  const std::string_view store = parts[2];
  if (store != kStoreSecretService && store != kStoreKeyFile) {
    return err("the sealed secret names an unknown key store `" + std::string(store) + "`");
  }
  const std::string key_id(parts[3]);
  // Everything is checked before the lock is taken or a store is asked. The nonce must be 24
  // digits and the box 96, for 32 secret bytes plus the 16-byte tag.
  if (key_id.size() != 32 || !is_lower_hex(key_id) || parts[4].size() != 2 * aead::kNonceSize ||
      parts[5].size() != 2 * (32 + aead::kTagSize)) {
    return err("the sealed secret is malformed");
  }
  std::array<std::uint8_t, aead::kNonceSize> nonce{};
  std::array<std::uint8_t, 32 + aead::kTagSize> box{};
  if (!encoding::hex_decode_into(parts[4], nonce).ok() || !encoding::hex_decode_into(parts[5], box).ok()) {
    return err("the sealed secret is malformed");
  }

  // Held until the box is open, because `it` points into the cache, from which discard_new_key may
  // erase. It also makes simultaneous callers share one lookup.
  std::lock_guard lock(g_store_mutex);
  const std::string name = cache_name(store, key_id);
  auto& cache = key_cache();
  auto it = cache.find(name);
  if (it == cache.end()) {
    auto key = key_for_unsealing(data_dir, store, key_id);
    if (!key) return std::move(key).take_error();
    // A failed lookup caches nothing, so the next call asks the store again. A key that was found
    // stays cached even if the box then fails to open.
    it = cache.insert_or_assign(name, std::move(*key)).first;
  }
  // Rebuilt from the parsed parts, which gives the same bytes seal_secret authenticated;
  // whitespace around the stored text plays no part.
  const std::string header = header_of(store, key_id);
  auto plain = aead::open(it->second.span(), nonce, crypto::as_bytes(header), box);
  if (!plain) return err("the sealed secret does not open with its wrapping key (" + plain.error() + ")");
  if (plain->size() != 32) return err("the sealed secret is malformed");
  return Secret32(std::span<const std::uint8_t, 32>(plain->data(), 32));
}

namespace testing {
// Clears the announcement flag along with the keys, so the next fallback is reported again.
void forget_cached_keys() {
  std::lock_guard lock(g_store_mutex);
  key_cache().clear();
  g_fallback_announced = false;
  secret_service::forget_silence();
}
}  // namespace testing

}  // namespace tavrin::identity
