#pragma once
// The identity secret at rest.
//
// A newly written "identity.json" never holds the secret itself: `secret_key_hex` holds a sealed
// form, the 32 secret bytes encrypted with ChaCha20-Poly1305 under a random wrapping key:
//
//   sealed:v1:<store>:<key id>:<nonce, 24 hex digits>:<ciphertext and tag, 96 hex digits>
//
// It can never be read as hexadecimal (it begins with "sealed:"). <store> names where the
// wrapping key lives:
//   secret-service   an item of the desktop's Secret Service, one per application data directory,
//                    found again by its key id;
//   key-file         a per-user file readable only by its owner, outside the data directory
//                    (used when no Secret Service answers; said once on standard error).
// The header ("sealed:v1:<store>:<key id>") is authenticated with the ciphertext. Unsealing needs
// the same store: when it is unavailable or the key is gone, unsealing fails (the caller reports
// "decode secret: " with the cause) and no new identity is ever made in its place.
//
// Wrapping keys are cached in memory once used, so signing does not go to the keyring each time.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::identity {

enum class KeyStoreChoice {
  Auto,           // the Secret Service when it answers, else the key file
  SecretService,  // the Secret Service only (creation fails without it)
  KeyFile,        // the key file only
};

struct KeyStoreSettings {
  KeyStoreChoice choice = KeyStoreChoice::Auto;
  // The per-user key file; none: default_key_file(data dir).
  std::optional<std::filesystem::path> key_file;
  // The longest a single Secret Service operation may block its caller.
  std::chrono::milliseconds secret_service_bound{3000};
};

// Process-wide settings (set once at start-up; tests change them between cases).
void configure_key_store(KeyStoreSettings settings);
KeyStoreSettings key_store_settings();

// $XDG_STATE_HOME (or ~/.local/state) / <name of the data directory> / "identity-wrapping-key";
// "<name>.keys" is used instead of <name> should that place lie inside the data directory.
Result<std::filesystem::path> default_key_file(const std::filesystem::path& data_dir);

inline constexpr std::string_view kSealedPrefix = "sealed:";

// The stored text is in the sealed form (white space around it aside).
bool is_sealed(std::string_view stored);

struct SealedSecret {
  std::string text;  // the sealed form
  // The key id of the Secret Service item this very call stored for the data directory, if it
  // stored one. A caller whose file is not the one that stays (another process was first) hands
  // it back to discard_new_key, so that a race leaves one item, not one per process.
  std::optional<std::string> new_key_id;
};

// The sealed form of a secret for the data directory. Error: the cause.
Result<SealedSecret> seal_secret(const std::filesystem::path& data_dir, std::span<const std::uint8_t, 32> secret);

// "<store>:<key id>" of a sealed form; nothing for a plain or malformed one.
std::optional<std::string> sealed_key_name(std::string_view stored);

// Removes the Secret Service item that seal_secret stored under key_id, and its cached key. A
// failure is said on standard error; the item then stays behind, unused.
void discard_new_key(const std::filesystem::path& data_dir, const std::string& key_id);

// The secret of a sealed form. Error: the cause (the caller prefixes "decode secret: ").
Result<Secret32> unseal_secret(const std::filesystem::path& data_dir, std::string_view stored);

namespace testing {
// Drops the cached wrapping keys and the note that the fallback was announced.
void forget_cached_keys();
}  // namespace testing

}  // namespace tavrin::identity
