/*
 * Finds, creates and removes wrapping keys through blocking libsecret calls. Each key operation
 * puts one Watchdog on its stack and hands that watchdog's cancellable to its libsecret calls in
 * turn, so the bound covers their sum, not each call. open_service goes first and refuses early
 * when there is no bus or a recent silence is remembered; search, creation or removal follows.
 * Failed calls go through describe, which records a silence when the watchdog has fired. That
 * record is process-wide state behind a mutex, so one caller's timeout also makes other threads'
 * calls fail fast.
 */
#include "identity/secret_service.hpp"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/crypto/primitives.hpp"
#include "base/encoding/hex.hpp"

namespace tavrin::identity::secret_service {
namespace {

// Built once, on first use. The zeroed memory matters: libsecret reads attributes up to the first
// null name, so the entries after the two set here end the list. With SECRET_SCHEMA_NONE the
// schema name takes part in matching too.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema out;
    std::memset(&out, 0, sizeof out);
    out.name = kSchemaName;
    out.flags = SECRET_SCHEMA_NONE;
    out.attributes[0].name = kKeyIdAttribute;
    out.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    out.attributes[1].name = kDataDirAttribute;
    out.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return out;
  }();
  return &s;
}

// Cancels its GCancellable when `bound` passes before it is destroyed.
class Watchdog {
 public:
  // The thread starts in the constructor body, when every member it reads, done_ included, has
  // been initialised.
  explicit Watchdog(std::chrono::milliseconds bound) : cancellable_(g_cancellable_new()), bound_(bound) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // The predicate absorbs spurious wake-ups and a done_ set before the wait began; the wait
      // yields false only when the bound passed with done_ still unset.
      if (!cv_.wait_for(lock, bound_, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  // The order matters: the thread is told to stop and joined before the cancellable is released,
  // since it may still be cancelling it. Waking it means a quick operation does not wait out its
  // bound here.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }
  bool fired() const { return g_cancellable_is_cancelled(cancellable_); }
  std::chrono::milliseconds bound() const { return bound_; }

 private:
  GCancellable* cancellable_;
  std::chrono::milliseconds bound_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// unique_ptr skips its deleter for null, so guards can wrap an error pointer whether or not the
// call set it.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// After a service failed to answer, further calls fail at once for a while instead of each
// blocking its caller for the whole bound again (the page may sign many events in a row).
constexpr auto kSilenceMemory = std::chrono::seconds(30);
// Guards the deadline and the text below, which are written together.
std::mutex g_silence_mutex;
std::optional<std::chrono::steady_clock::time_point> g_silent_until;
std::string g_silence_text;

// Hands out a copy made under the lock. A silence noted at second 100 holds until just before
// second 130; the first call from then on clears it and tries the service again.
std::optional<std::string> remembered_silence() {
  std::lock_guard lock(g_silence_mutex);
  if (g_silent_until && std::chrono::steady_clock::now() < *g_silent_until) return g_silence_text;
  g_silent_until.reset();
  return std::nullopt;
}

// Also has a side effect: after a timeout it starts the silence period. The watchdog is checked
// first because a cancelled call would otherwise yield just a generic cancellation message. A null
// error is accepted and gives "unknown error".
std::string describe(const Watchdog& dog, GError* error, const char* what) {
  if (dog.fired()) {
    std::string text = "the Secret Service did not answer within " + std::to_string(dog.bound().count()) + " ms";
    std::lock_guard lock(g_silence_mutex);
    g_silent_until = std::chrono::steady_clock::now() + kSilenceMemory;
    g_silence_text = text;
    return text;
  }
  std::string out = std::string(what) + ": ";
  out += error && error->message ? error->message : "unknown error";
  return out;
}

// The table borrows its strings: it has no free functions and copies nothing. Names and values
// given to set must outlive it and stay unmodified, so do not pass a temporary as the value.
class Attributes {
 public:
  Attributes() : table_(g_hash_table_new(g_str_hash, g_str_equal)) {}
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes& set(const char* name, const std::string& value) {
    g_hash_table_insert(table_, const_cast<char*>(name), const_cast<char*>(value.c_str()));
    return *this;
  }
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// Owns the service reference. The pointer open_service returns is borrowed from this holder and is
// valid as long as the holder lives.
struct Service {
  SecretService* ptr = nullptr;
  ~Service() {
    if (ptr) g_object_unref(ptr);
  }
};

// Both early checks come before any libsecret call, so neither costs waiting time. On failure the
// holder stays empty and its destructor does nothing.
Result<SecretService*> open_service(const Watchdog& dog, Service& holder) {
  if (auto reason = bus_unavailable_reason()) return err(*reason);
  if (auto silent = remembered_silence()) return err(*silent);
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, dog.get(), &error);
  std::unique_ptr<GError, ErrorFree> guard(error);
  if (!s) return err(describe(dog, error, "the Secret Service is not available"));
  holder.ptr = s;
  return s;
}

// Damaged means an unlocked item with no readable secret, a secret that does not decode into the
// key, or no key id.
enum class Found { Key, Locked, Damaged };
struct ItemKey {
  Found found;
  std::string key_id;
  Secret32 key;
};

// Reads the items matching `attrs` (without unlocking anything); the first usable one wins, a
// locked one is reported only when no unlocked one exists. Empty when nothing matches.
Result<std::optional<ItemKey>> search(SecretService* service, const Watchdog& dog, const Attributes& attrs) {
  GList* items = nullptr;
  for (int attempt = 0;; ++attempt) {
    GError* error = nullptr;
    items = secret_service_search_sync(service, schema(), attrs.get(),
                                       static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                       dog.get(), &error);
    std::unique_ptr<GError, ErrorFree> guard(error);
    // The error decides, not the list: a null list without an error just means that nothing
    // matched.
    if (!error) break;
    // An item found by the search was removed before its secret was read (another process gave
    // up its own after losing the race to create the identity): search again.
    bool vanished = g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
                    g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                    g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
    // Attempts 0 to 2 may be repeated, so at most four searches run, all under the same watchdog.
    if (attempt < 3 && !dog.fired() && vanished) continue;
    return err(describe(dog, error, "the Secret Service search failed"));
  }
  std::optional<ItemKey> best;
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    // Starts as the worst case; the checks below raise it to Locked or Key.
    ItemKey k{Found::Damaged, {}, {}};
    GHashTable* a = secret_item_get_attributes(item);
    if (a) {
      if (auto* id = static_cast<const char*>(g_hash_table_lookup(a, kKeyIdAttribute))) k.key_id = id;
      g_hash_table_unref(a);
    }
    if (secret_item_get_locked(item)) {
      k.found = Found::Locked;
    } else if (SecretValue* v = secret_item_get_secret(item)) {
      gsize len = 0;
      const gchar* p = secret_value_get(v, &len);
      if (p && encoding::hex_decode_into(std::string_view(p, len), k.key.span()).ok() && !k.key_id.empty()) {
        k.found = Found::Key;
      }
      secret_value_unref(v);
    }
    // Ranks Key over Locked over Damaged, and the earlier item wins a tie. For Damaged, Locked,
    // Key in that order, best is replaced twice and the loop then stops.
    if (!best || (k.found == Found::Key && best->found != Found::Key) ||
        (k.found == Found::Locked && best->found == Found::Damaged)) {
      best = std::move(k);
    }
    if (best->found == Found::Key) break;
  }
  g_list_free_full(items, g_object_unref);
  return best;
}

}  // namespace

void forget_silence() {
  std::lock_guard lock(g_silence_mutex);
  g_silent_until.reset();
}

std::optional<std::string> bus_unavailable_reason() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Looks anywhere in the text, since an address may be a list of alternatives; one autolaunch
  // entry rules out the whole list. An empty variable counts as unset.
  if (address && *address) {
    // An "autolaunch:" address would start a bus of its own.
    if (std::strstr(address, "autolaunch:")) return "no session bus (only an autolaunch address is set)";
    return std::nullopt;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    // Checks only that a socket exists at the path, without connecting. A bus that does not
    // respond shows up later, in open_service.
    std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return std::nullopt;
  }
  return "no session bus";
}

// Searches by directory alone, as no key id is known yet. A Damaged item does not stop creation: a
// new item is stored beside it, and later searches prefer the usable one.
Result<WrappingKey> find_or_create_key(const std::string& data_dir, std::chrono::milliseconds bound) {
  Watchdog dog(bound);
  Service holder;
  auto service = open_service(dog, holder);
  if (!service) return std::move(service).take_error();

  Attributes by_dir;
  by_dir.set(kDataDirAttribute, data_dir);
  auto existing = search(*service, dog, by_dir);
  if (!existing) return std::move(existing).take_error();
  if (*existing && (*existing)->found == Found::Key) {
    return WrappingKey{std::move((*existing)->key_id), std::move((*existing)->key)};
  }
  // A locked item may hold the key that existing sealed secrets need, so no second key is made
  // beside it.
  if (*existing && (*existing)->found == Found::Locked) return err("the keyring holding the wrapping key is locked");

  GError* error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(*service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, dog.get(), &error);
  std::unique_ptr<GError, ErrorFree> guard(error);
  // A null collection without an error means that no keyring has the default alias, so there is no
  // cause to append.
  if (!collection) {
    if (error) return err(describe(dog, error, "the Secret Service has no default keyring"));
    return err("the Secret Service has no default keyring");
  }
  std::unique_ptr<SecretCollection, decltype(&g_object_unref)> col(collection, g_object_unref);
  if (secret_collection_get_locked(collection)) return err("the default keyring is locked");

  WrappingKey out;
  if (auto r = crypto::random_bytes(out.key.span()); !r) return std::move(r).take_error();
  // Sixteen random bytes give the 32 hex digits of the id. They are drawn separately from the key,
  // so recording the id in the open tells nothing about the key.
  std::array<std::uint8_t, 16> id{};
  if (auto r = crypto::random_bytes(id); !r) return std::move(r).take_error();
  out.key_id = encoding::hex_encode(id);
  SecretString key_hex = encoding::hex_encode_secret(out.key.span());

  Attributes attrs;
  attrs.set(kKeyIdAttribute, out.key_id).set(kDataDirAttribute, data_dir);
  const std::string label = "Tavrin identity wrapping key (" + data_dir + ")";
  SecretValue* value = secret_value_new(key_hex.data(), static_cast<gssize>(key_hex.size()), "text/plain");
  GError* create_error = nullptr;
  // Without the replace flag an existing item is not overwritten; the fresh key id also sets this
  // item's attributes apart.
  SecretItem* item = secret_item_create_sync(collection, schema(), attrs.get(), label.c_str(), value,
                                             SECRET_ITEM_CREATE_NONE, dog.get(), &create_error);
  secret_value_unref(value);
  std::unique_ptr<GError, ErrorFree> create_guard(create_error);
  if (!item) return err(describe(dog, create_error, "storing the wrapping key failed"));
  g_object_unref(item);
  // Set only once the item is stored. A key that was found instead leaves this false, which tells
  // the caller there is nothing of its own to discard.
  out.created = true;
  return out;
}

// Matches on both attributes, so an item with this id recorded for another directory is left
// alone.
Status delete_key(const std::string& data_dir, const std::string& key_id, std::chrono::milliseconds bound) {
  Watchdog dog(bound);
  Service holder;
  auto service = open_service(dog, holder);
  if (!service) return std::move(service).take_error();
  Attributes attrs;
  attrs.set(kKeyIdAttribute, key_id).set(kDataDirAttribute, data_dir);
  GError* error = nullptr;
  // The result is judged by the error alone: when nothing matches, none is set and the removal
  // counts as done.
  secret_service_clear_sync(*service, schema(), attrs.get(), dog.get(), &error);
  std::unique_ptr<GError, ErrorFree> guard(error);
  if (error) return err(describe(dog, error, "removing the wrapping key failed"));
  return {};
}

// Searches by key id without the directory, so a secret still finds its key after its data
// directory was moved or renamed. Unlike find_or_create_key, it creates nothing when the key is
// missing.
Result<Secret32> lookup_key(const std::string& key_id, std::chrono::milliseconds bound) {
  Watchdog dog(bound);
  Service holder;
  auto service = open_service(dog, holder);
  if (!service) return std::move(service).take_error();
  Attributes by_id;
  by_id.set(kKeyIdAttribute, key_id);
  auto found = search(*service, dog, by_id);
  if (!found) return std::move(found).take_error();
  if (!*found) return err("its wrapping key is missing from the Secret Service");
  switch ((*found)->found) {
    case Found::Key: return std::move((*found)->key);
    case Found::Locked: return err("the keyring holding its wrapping key is locked");
    case Found::Damaged: break;
  }
  return err("its wrapping key in the Secret Service is damaged");
}

}  // namespace tavrin::identity::secret_service
