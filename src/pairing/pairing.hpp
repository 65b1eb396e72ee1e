#pragma once
// The three pairing commands on the application-wide PairingHandle.
//
//   start_pairing        stops any pairing in progress, finds the pairing relay, creates the
//                        session and its link, prepares the credentials for the phone and starts
//                        the relay session task; returns the link ("nostrpair://...")
//   confirm_pairing_sas  the user confirmed the code: queues SasConfirm, then the credentials
//   cancel_pairing       queues an Abort for the phone (when it is known), stops the session task
//                        and forgets the pairing
// None of them emits an event; only the session task talks to the relay.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "base/async/async_mutex.hpp"
#include "base/common/result.hpp"
#include "base/secret/secret.hpp"
#include "framework/core/app.hpp"
#include "pairing/pairing_handle.hpp"
#include "pairing/session_task.hpp"

namespace tavrin::pairing {

struct StartedPairing {
  std::string link;
  std::uint64_t number = 0;  // the generation given to the started session task
};

// The credentials text sent to the phone: {"hostOrigin","nsec","pubkey","relayUrl"} in that
// (byte) order, compact; hostOrigin and relayUrl are both `host_origin`.
SecretString credentials_payload(std::string_view host_origin, const crypto::KeyPair& keys);

// The identity key pair from the stored secret text (64 hex digits or "nsec1..."), untrimmed.
// Errors: those of load_identity, "parse identity keys: Invalid secret key".
Result<crypto::KeyPair> load_identity_keys(const std::filesystem::path& data_dir);

// `place` is the start's place in the queue of `op_lock`, taken when the request arrived; the
// start holds the lock from then until it returns. `emit` and `spawn` reach the page and the
// runtime (an application's, by default).
boost::asio::awaitable<Result<StartedPairing>> start_pairing(fw::AppHandle app, PairingHandle& handle,
                                                             std::optional<std::string> tenant_url,
                                                             async::AsyncMutex<>::Ticket place);

// `cpu`: where the sealing and signing of the frames runs (in place when empty).
boost::asio::awaitable<Status> confirm_pairing_sas(PairingHandle& handle, CpuWork cpu = {});
boost::asio::awaitable<Status> cancel_pairing(PairingHandle& handle, CpuWork cpu = {});

// The page-facing emitter of an application.
Emit app_emitter(fw::AppHandle app);
// The application's CPU pool (AppHandle::cpu_executor) as the pairing's CpuWork.
CpuWork app_cpu_work(fw::AppHandle app);

}  // namespace tavrin::pairing
