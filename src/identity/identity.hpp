#pragma once
// The identity key store: one Nostr identity (a secp256k1 key pair) per application data
// directory, kept in "identity.json". Once loaded, the key pair is kept in memory (wiped when
// dropped) for as long as the file stays the same file (device, inode, size, modification and
// change times); any change to it, its removal or damage makes the next use read it again.
//
// The file is one StoredIdentity in indented JSON (two members, two-space indent, no line feed at
// the end). Files written here hold the secret sealed (see key_store.hpp); files holding the plain
// 64 hex digits keep loading and are never rewritten. The public key is always derived from the
// secret; the stored `public_key_hex` is not used.
//
// Creation is exclusive: one lock in the process around load-or-create, and the file is put in
// place only if nothing is there yet (see files::place_new_file); whoever comes second loads the
// winner's file. An existing file, damaged or not, is never replaced.
#include <chrono>
#include <filesystem>
#include <string>

#include "base/common/result.hpp"
#include "base/crypto/secp256k1.hpp"
#include "base/json/json.hpp"
#include "base/secret/secret.hpp"
#include "framework/core/app.hpp"

namespace tavrin::identity {

inline constexpr const char* kIdentityFileName = "identity.json";

struct StoredIdentity {
  std::string secret_key_hex;
  std::string public_key_hex;

  StoredIdentity() = default;
  StoredIdentity(const StoredIdentity&) = default;
  StoredIdentity(StoredIdentity&&) noexcept = default;
  StoredIdentity& operator=(const StoredIdentity&) = default;
  StoredIdentity& operator=(StoredIdentity&&) noexcept = default;
  ~StoredIdentity() { secret::wipe(secret_key_hex.data(), secret_key_hex.size()); }

  static const auto& json_record() {
    static const auto r = json::record<StoredIdentity>("struct StoredIdentity",
                                                       json::field("secret_key_hex", &StoredIdentity::secret_key_hex),
                                                       json::field("public_key_hex", &StoredIdentity::public_key_hex));
    return r;
  }
};

struct LoadedIdentity {
  std::string public_key_hex;  // 64 lower-case hex digits, derived from the secret
  crypto::KeyPair key_pair;
  bool created;  // this very call created the file
};

// Creates the directory (0700 where new), then loads "identity.json" or creates it when absent.
Result<LoadedIdentity> load_or_create_identity(const std::filesystem::path& data_dir);

// The secret key as text: for a plain-form file `secret_key_hex` exactly as stored (neither
// trimmed nor checked), for a sealed file the secret as 64 lower-case hex digits. Creates the
// identity first when the file does not exist.
Result<SecretString> load_identity(const std::filesystem::path& data_dir);

namespace testing {
// How long after its last change a file's stamp is trusted (2 s by default, for file systems with
// coarse timestamps). Drops the kept identity.
void settle_file_changes_after(std::chrono::nanoseconds d);
}  // namespace testing

// The command: {"public_key": ..., "created": ...}.
Result<json::Value> identity_get_or_create(fw::AppHandle& app);

// The text written for a new identity (the layout of the file).
std::string identity_file_text(std::string_view secret_key_field, std::string_view public_key_hex);

}  // namespace tavrin::identity
