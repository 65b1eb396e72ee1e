#pragma once
// The desktop's side (role Source) of the pairing: the session operations.
//
//   new_source_session  -> Waiting            (the session and its link content)
//   handle_offer        Waiting -> Confirming          returns the six-digit code
//   confirm_sas         Confirming -> Transferring     returns the sealed SasConfirm
//   send_payload        Transferring -> PayloadExchanged   returns the sealed Payload
//   handle_complete     PayloadExchanged -> Completed  (success false: -> Aborted, and fails)
//   handle_abort        any non-terminal -> Aborted    returns the phone's reason
//   abort_session       any non-terminal -> Aborted    returns the sealed Abort, or none
//                                                      when the phone is not known yet
// Checks, as each operation lists them:
//   lifetime  "session expired" once more than 120 s have passed since creation
//   state     "unexpected message type: expected state {required}, got state {current}"
//   role      "unexpected message type: expected role Source, got role {current}"
//   kind      "unexpected message type: expected {tag}, got {tag}"
//   terminal  "unexpected message type: expected non-terminal state, got state {current}"
// A refused call leaves the session as it was, except handle_complete with success false
// (-> Aborted) and handle_offer keeping the peer when the key agreement fails.
//
// Once the payload has been sent (PayloadExchanged), handle_complete accepts the phone's
// Complete even after the lifetime: the phone already holds the credentials, and refusing its
// answer would report a time-out for a pairing that worked. The relay session's own timer
// still bounds the wait.
//
// The session has no lock; its owner serialises the calls.
#include <memory>
#include <optional>
#include <string>

#include "kavel-core/src/pairing/crypto.hpp"
#include "kavel-core/src/pairing/envelope.hpp"
#include "kavel-core/src/pairing/error.hpp"
#include "kavel-core/src/pairing/event.hpp"
#include "kavel-core/src/pairing/message.hpp"
#include "kavel-core/src/pairing/record.hpp"

namespace kavel::pairing {

struct NewSession {
  PairingSession session;
  PairingQr qr;
};

// Draws the session key from env->os_random (32 bytes at a time until they are a valid secret
// key), the SipHash keys of seen_ids from env->os_random (16 bytes), and the secret from
// env->random (32 bytes); reads env->monotonic_now for `started`.
NewSession new_source_session(std::string relay, std::shared_ptr<const Environment> env = Environment::system());

// Signs with the session key; created_at is the event's own or env->unix_now(); the auxiliary
// data comes from env->random. Errors: SigningFailed.
PairingResult<Event> sign_session_event(const PairingSession& session, const UnsignedEvent& event);

PairingResult<std::string> handle_offer(PairingSession& session, const Event& event);
PairingResult<Event> confirm_sas(PairingSession& session);
// The payload text is taken over and wiped before the call returns, on every path.
PairingResult<Event> send_payload(PairingSession& session, PayloadType type, tavrin::SecretString&& payload);
PairingResult<void> handle_complete(PairingSession& session, const Event& event);
PairingResult<AbortReason> handle_abort(PairingSession& session, const Event& event);
PairingResult<std::optional<Event>> abort_session(PairingSession& session, AbortReason reason);

// The transcript hash that confirm_sas sends, for a session in Confirming or later.
std::optional<Bytes32> session_transcript_hash(const PairingSession& session);

}  // namespace kavel::pairing
