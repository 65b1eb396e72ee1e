#pragma once
// Wrapping keys kept in the desktop's Secret Service (libsecret), one item per application data
// directory.
//
// Every call is bounded: a watchdog cancels it when the service has not answered within the
// given time, so a hung or prompting keyring delays the caller by at most that long; after such a
// silence further calls fail at once for 30 seconds with the same text. Nothing here
// asks the user to unlock anything: a locked keyring is reported as such. No session bus is
// started on our behalf: without a bus address in the environment (or the per-user bus socket
// under XDG_RUNTIME_DIR) the service counts as absent and libsecret is not called at all.
#include <chrono>
#include <optional>
#include <string>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::identity::secret_service {

// Why the session bus cannot be used, or none when an address is available.
std::optional<std::string> bus_unavailable_reason();

struct WrappingKey {
  std::string key_id;  // 32 lower-case hex digits, recorded in the sealed secret
  Secret32 key;
  bool created = false;  // this call stored it
};

// The wrapping key of the data directory: its existing item, or a new random key stored in the
// default keyring. Error: why the service could not provide one (absent, no answer, locked, ...).
Result<WrappingKey> find_or_create_key(const std::string& data_dir, std::chrono::milliseconds bound);

// The wrapping key recorded under key_id. Error: the cause (missing item, locked, no answer, ...).
Result<Secret32> lookup_key(const std::string& key_id, std::chrono::milliseconds bound);

// Removes the item stored under key_id for data_dir (the one a caller created but did not need).
// Error: the cause.
Status delete_key(const std::string& data_dir, const std::string& key_id, std::chrono::milliseconds bound);

// Forgets a remembered silence (tests).
void forget_silence();

// The attributes the items carry (tests use them to find, lock or remove items).
inline constexpr const char* kSchemaName = "tavrin.IdentityWrappingKey";
inline constexpr const char* kKeyIdAttribute = "key-id";
inline constexpr const char* kDataDirAttribute = "data-dir";

}  // namespace tavrin::identity::secret_service
