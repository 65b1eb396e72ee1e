/*
 * Starts, confirms and cancels the pairing of a phone through a relay. A start replaces the
 * pairing held before, picks a relay, prepares a session and the credentials text, and spawns a
 * detached task that reads frames from a queue. Confirming and cancelling work on the same handle:
 * they seal frames with the shared session and put them into that queue. The credentials wait in
 * the handle until a confirmation takes them out. The session stays locked while a frame is
 * sealed, but not while a frame is being queued.
 */
#include "pairing/pairing.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "base/encoding/bech32.hpp"
#include "base/encoding/hex.hpp"
#include "base/json/json.hpp"
#include "identity/identity.hpp"
#include "kavel-core/src/pairing/session.hpp"
#include "pairing/relay_discovery.hpp"
#include "pairing/relay_frames.hpp"

namespace tavrin::pairing {
namespace {

using boost::asio::awaitable;

constexpr std::string_view kNoSession = "no active pairing session";

}  // namespace

Emit app_emitter(fw::AppHandle app) {
  // One session emits a handful of events at most (the code once, then its end), so its backlog
  // never fills and the session never waits for the page.
  fw::EventOutlet out(app);
  return [out](const std::string& event, const json::Value& payload) { out.emit(event, payload); };
}

// The returned function keeps its own copy of the application handle, so it may outlive the
// caller's.
CpuWork app_cpu_work(fw::AppHandle app) {
  return [app](std::function<void()> work) { return app.offload(std::move(work)); };
}

// json::quote already puts the quotes around origin, so the pieces before it end in a bare colon,
// while nsec and pubkey get their quotes from the pieces around them.
SecretString credentials_payload(std::string_view host_origin, const crypto::KeyPair& keys) {
  const SecretString nsec = encoding::nsec_encode(keys.secret_key().span());
  const std::string origin = json::quote(host_origin);
  const std::string pubkey = keys.public_key_hex();
  // bech32 text needs no escaping; the whole text is sized first so that the secret is never
  // left behind in a freed, smaller buffer.
  constexpr std::string_view k1 = "{\"hostOrigin\":", k2 = ",\"nsec\":\"", k3 = "\",\"pubkey\":\"", k4 = "\",\"relayUrl\":",
                             k5 = "}";
  SecretString out;
  // origin counts twice because it is written as both hostOrigin and relayUrl. A piece added below
  // must be counted here too, or an append could reallocate.
  out.reserve(k1.size() + origin.size() + k2.size() + nsec.size() + k3.size() + pubkey.size() + k4.size() +
              origin.size() + k5.size());
  out += k1;
  out += origin;
  out += k2;
  out += nsec.view();
  out += k3;
  out += pubkey;
  out += k4;
  out += origin;
  out += k5;
  return out;
}

// Accepts the stored secret as hex or, failing that, as nsec text. Undecodable text and a decoded
// value that makes no key end in the same error, which does not include the text.
Result<crypto::KeyPair> load_identity_keys(const std::filesystem::path& data_dir) {
  auto stored = identity::load_identity(data_dir);
  if (!stored) return std::move(stored).take_error();
  const std::string_view text = stored->view();
  Secret32 secret;
  bool read = encoding::hex_decode_into(text, secret.span()).ok();
  if (!read) {
    if (auto decoded = encoding::nsec_decode(text)) {
      secret = std::move(*decoded);
      read = true;
    }
  }
  if (read) {
    if (auto keys = crypto::KeyPair::from_secret(secret.span())) return std::move(*keys);
  }
  return err("parse identity keys: Invalid secret key");
}

// handle is a reference used across suspensions, so the caller must keep it alive until the
// coroutine ends. A failure after the old pairing has been dropped does not bring it back.
awaitable<Result<StartedPairing>> start_pairing(fw::AppHandle app, PairingHandle& handle,
                                                std::optional<std::string> tenant_url,
                                                async::AsyncMutex<>::Ticket place) {
  // 1. Starts run one at a time, in the order in which they arrived.
  auto op = co_await place.wait();

  // 2. The new task's number; from here on the old task is stale.
  auto number = handle.next_generation();
  if (!number) co_return std::move(number).take_error();
  const std::uint64_t g = *number;

  // 3-6. Stop and forget the old pairing.
  {
    std::optional<async::CancellationToken> old;
    {
      auto held = handle.cancel().lock();
      if (!held) co_return std::move(held).take_error();
      old.swap(**held);
    }
    // Cancelled after the inner block has released the lock, so whatever reacts to the
    // cancellation does not run under it.
    if (old) old->cancel();
  }
  handle.reset();
  {
    // old is declared before the lock guard and so is destroyed after it: the previous value is
    // torn down once the slot is unlocked. The other swaps in this function rely on the same
    // order.
    std::optional<kavel::pairing::PairingSession> old;
    auto slot = co_await handle.session()->lock();
    old.swap(*slot);
  }
  {
    std::optional<SecretString> old;
    auto held = handle.payload().lock();
    if (!held) co_return std::move(held).take_error();
    old.swap(**held);
  }

  // 7-8. The identity exists.
  auto dir = app.app_data_dir();
  if (!dir) co_return err("resolve app data dir: " + dir.error());
  // Only the identity's existence matters here, and the result is dropped at once.
  // load_identity_keys reads it again later, so the secret is not held while relay discovery is
  // awaited.
  if (auto identity = identity::load_or_create_identity(*dir); !identity) co_return std::move(identity).take_error();

  // 9-13. The relays.
  auto tenant_relay = tenant_pairing_relay_url(tenant_url);
  if (!tenant_relay) co_return std::move(tenant_relay).take_error();
  // Taken from the tenant's relay, not from the one chosen below, so the credentials name the
  // tenant even when discovery leads to another relay.
  const std::string host_origin = relay_http_origin(*tenant_relay);
  const RelayDiscovery discovery = co_await discover_pairing_relay(*tenant_relay);
  auto relay = choose_pairing_relay_url(*tenant_relay, discovery);
  if (!relay) co_return std::move(relay).take_error();
  // The link is meant for the phone, where a loopback address would mean the phone itself.
  if (is_loopback_relay_url(*relay)) co_return err(loopback_relay_refusal());

  // 14-16. The session, its link and the credentials.
  auto created = kavel::pairing::new_source_session(*relay);
  std::string link = kavel::pairing::pairing_qr_uri(created.qr);
  auto keys = load_identity_keys(*dir);
  if (!keys) co_return std::move(keys).take_error();
  SecretString credentials = credentials_payload(host_origin, *keys);

  // 17-18. Store them.
  {
    std::optional<SecretString> old;
    auto held = handle.payload().lock();
    if (!held) co_return std::move(held).take_error();  // `credentials` wipes itself
    old.swap(**held);
    **held = std::move(credentials);
  }
  {
    std::optional<kavel::pairing::PairingSession> old;
    auto slot = co_await handle.session()->lock();
    old.swap(*slot);
    *slot = std::move(created.session);
  }

  // 19-21. The queue and the token.
  auto [tx, rx] = async::channel<std::string>(kOutgoingCapacity);
  // The sender goes into the handle, where confirm and cancel fetch it, and the receiver goes to
  // the task. The token is shared in the same way, with a clone in the handle.
  async::CancellationToken token;
  {
    std::optional<async::Sender<std::string>> old;
    auto held = handle.outgoing().lock();
    if (!held) co_return std::move(held).take_error();
    old.swap(**held);
    **held = std::move(tx);
  }
  {
    std::optional<async::CancellationToken> old;
    auto held = handle.cancel().lock();
    if (!held) co_return std::move(held).take_error();
    old.swap(**held);
    **held = token.clone();
  }

  // 22. The session task, detached.
  SessionTaskItems items{*relay, handle.session(), handle.generation(), g, std::move(token), std::move(rx),
                         app_cpu_work(app)};
  // The task may begin to run at once, so the session, credentials, sender and token have to be in
  // the handle before this call.
  app.spawn(pairing_session_task(app_emitter(app), std::move(items)));

  // 23.
  co_return StartedPairing{std::move(link), g};
}

// Sends two frames in a fixed order, first the confirmation and then the credentials. The
// credentials are not taken from the handle until the confirmation has been queued, so an earlier
// failure leaves them in place.
awaitable<Status> confirm_pairing_sas(PairingHandle& handle, CpuWork cpu) {
  // 1.
  async::Sender<std::string> tx;
  {
    auto held = handle.outgoing().lock();
    if (!held) co_return std::move(held).take_error();
    if (!**held) co_return err(std::string(kNoSession));
    // A copy, so that the slot's lock is not held during the waits below.
    tx = ***held;
  }
  // 2-4.
  std::string confirm_frame;
  {
    auto slot = co_await handle.session()->lock();
    if (!*slot) co_return err(std::string(kNoSession));
    Status sealed;
    // The lambda refers to locals of this coroutine, which is sound only because the work is
    // awaited inside the same block. The session stays locked meanwhile, so a cancel cannot empty
    // the slot during the sealing.
    std::function<void()> work = [&] {
      auto event = kavel::pairing::confirm_sas(**slot);
      if (event) {
        confirm_frame = event_message(*event);
      } else {
        sealed = err(event.error().display());
      }
    };
    co_await run_cpu_work(cpu, std::move(work));
    if (!sealed) co_return sealed;
  }
  // 5.
  if (!co_await tx.send(std::move(confirm_frame))) co_return err("Pairing code expired. Create a new code and try again.");
  // 6.
  std::optional<SecretString> credentials;
  {
    auto held = handle.payload().lock();
    if (!held) co_return std::move(held).take_error();
    // The swap empties the slot, so one start's credentials can be taken only once; a later call
    // that gets this far ends with "no payload prepared".
    credentials.swap(**held);
  }
  if (!credentials) co_return err("no payload prepared");
  // 7-9.
  std::string payload_frame;
  {
    auto slot = co_await handle.session()->lock();
    // The session was unlocked while the first frame was queued, and a cancel or a new start may
    // have emptied it since, hence the second test.
    if (!*slot) co_return err(std::string(kNoSession));  // the credentials wipe themselves
    Status sealed;
    std::function<void()> work = [&] {
      auto event = kavel::pairing::send_payload(**slot, kavel::pairing::PayloadType::Custom, std::move(*credentials));
      if (event) {
        payload_frame = event_message(*event);
      } else {
        sealed = err(event.error().display());
      }
    };
    co_await run_cpu_work(cpu, std::move(work));
    if (!sealed) co_return sealed;
  }
  // 10-11.
  if (!co_await tx.send(std::move(payload_frame))) co_return err("failed to send payload");
  co_return Status{};
}

// Also succeeds when nothing is active: without a session there is no Abort frame, and without a
// token there is nothing to stop.
awaitable<Status> cancel_pairing(PairingHandle& handle, CpuWork cpu) {
  // 1. The Abort for the phone, when the phone is known.
  std::optional<std::string> frame;
  {
    auto slot = co_await handle.session()->lock();
    if (*slot) {
      std::function<void()> work = [&] {
        auto aborted = kavel::pairing::abort_session(**slot, kavel::pairing::AbortReason::UserDenied);
        // An error or an empty result leaves frame unset, and the cancellation goes on without
        // telling the phone.
        if (aborted && *aborted) frame = event_message(**aborted);
      };
      co_await run_cpu_work(cpu, std::move(work));
    }
  }
  // 2. Queued before the task is stopped: a stopping task writes out what is queued.
  if (frame) {
    std::optional<async::Sender<std::string>> tx;
    {
      auto held = handle.outgoing().lock();
      if (!held) co_return std::move(held).take_error();
      tx = **held;
    }
    // The outcome is ignored on purpose: the pairing must still be cancelled when the queue no
    // longer accepts frames.
    if (tx && *tx) (void)co_await tx->send(std::move(*frame));
  }
  // 3-4.
  if (auto number = handle.next_generation(); !number) co_return std::move(number).take_error();
  std::optional<async::CancellationToken> token;
  {
    auto held = handle.cancel().lock();
    if (!held) co_return std::move(held).take_error();
    token.swap(**held);
  }
  // The number was advanced first, so the task is already stale when it sees the cancellation.
  if (token) token->cancel();
  // 5-6.
  handle.reset();
  {
    std::optional<kavel::pairing::PairingSession> old;
    auto slot = co_await handle.session()->lock();
    old.swap(*slot);
  }
  co_return Status{};
}

}  // namespace tavrin::pairing
