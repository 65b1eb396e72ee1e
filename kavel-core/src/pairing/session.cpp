/*
 * Drives one PairingSession through its steps: a session is created, an incoming event is checked,
 * opened and narrowed to the expected message, or an outgoing message is sealed into an event.
 * Each step first tests the session against the state it requires, and the state field is written
 * only after the work that can fail has succeeded, so the order of calls is enforced by the
 * session itself. The peer key and SAS key stored by handle_offer feed the transcript hash that
 * confirm_sas seals. Refusals come back as PairingError values.
 */
#include "kavel-core/src/pairing/session.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/encoding/hex.hpp"

namespace kavel::pairing {

namespace crypto = tavrin::crypto;

namespace {

std::string state_text(PairingState s) { return "state " + std::string(state_name(s)); }

PairingResult<void> check_lifetime(const PairingSession& s) {
  const auto now = s.env->monotonic_now();
  // A clock reading earlier than `started` counts as no time elapsed. The limit itself still
  // passes: with a lifetime of 120 s, exactly 120 s is accepted and anything beyond it is refused.
  const auto elapsed = now < s.started ? MonotonicClock::duration::zero() : now - s.started;
  if (elapsed > s.lifetime) return PairingError::session_expired();
  return {};
}

PairingResult<void> check_state(const PairingSession& s, PairingState required) {
  if (s.state != required) return PairingError::unexpected_message(state_text(required), state_text(s.state));
  return {};
}

PairingResult<void> check_role(const PairingSession& s) {
  if (s.role != PairingRole::Source)
    return PairingError::unexpected_message("role Source", "role " + std::string(role_name(s.role)));
  return {};
}

PairingResult<void> check_terminal(const PairingSession& s) {
  if (s.state == PairingState::Completed || s.state == PairingState::Aborted)
    return PairingError::unexpected_message("non-terminal state", state_text(s.state));
  return {};
}

// Lifetime, state and role, in this order.
PairingResult<void> check_forward(const PairingSession& s, PairingState required) {
  // The order decides which error the caller sees: a session that is both expired and in the wrong
  // state reports the expiry.
  if (auto st = check_lifetime(s); !st) return st;
  if (auto st = check_state(s, required); !st) return st;
  return check_role(s);
}

template <class T>
PairingResult<T> expect_kind(PairingMessage&& m, std::string_view name) {
  // The value is moved out only on a match; on a mismatch `m` is untouched, so the error below can
  // still name the kind that really arrived.
  if (auto* v = std::get_if<T>(&m)) return std::move(*v);
  return PairingError::unexpected_message(std::string(name), std::string(message_type_name(m)));
}

}  // namespace

NewSession new_source_session(std::string relay, std::shared_ptr<const Environment> env) {
  tavrin::Secret32 key_bytes;
  for (;;) {
    env->os_random(key_bytes.span());
    if (crypto::is_valid_secret_key(key_bytes.span())) break;
  }
  auto keys = crypto::KeyPair::from_secret(key_bytes.span());
  // A valid secret always gives a key pair; a failure here means a broken crypto library.
  if (!keys) {
    std::fprintf(stderr, "pairing: session key: %s\n", keys.error().c_str());
    std::abort();
  }
  std::array<std::uint8_t, 16> hash_key_bytes{};
  env->os_random(hash_key_bytes);
  std::array<std::uint64_t, 2> hash_keys{};
  // Packs the bytes with the lowest first, whatever the machine's byte order: byte 0 fills bits
  // 0-7 of word 0, and byte 9 fills bits 8-15 of word 1 (9 / 8 = 1, 8 * (9 % 8) = 8).
  for (std::size_t i = 0; i < 16; ++i) hash_keys[i / 8] |= std::uint64_t{hash_key_bytes[i]} << (8 * (i % 8));

  // `env` is copied, not moved, because it is still read below.
  PairingSession session(std::move(*keys), SeenIds(hash_keys), env);
  env->random(session.secret.span());
  // The id is derived from the secret, so the secret must be filled first. handle_offer later
  // demands this same id from the phone.
  session.session_id = derive_session_id(session.secret.span());
  session.relays.push_back(relay);
  session.started = env->monotonic_now();

  PairingQr qr;
  qr.relays.push_back(std::move(relay));
  qr.session_pubkey = session.public_key();
  qr.secret = session.secret;
  qr.version = 1;
  return NewSession{std::move(session), std::move(qr)};
}

PairingResult<Event> sign_session_event(const PairingSession& session, const UnsignedEvent& event) {
  const std::uint64_t created_at = event.created_at ? *event.created_at : session.env->unix_now();
  Bytes32 aux{};
  session.env->random(aux);
  auto signed_event = sign_event(session.keys, created_at, event.kind, event.tags, event.content, aux);
  // Wiped before the result is looked at, so the failure path clears it too.
  tavrin::secret::wipe(aux.data(), aux.size());
  if (!signed_event) return PairingError::signing_failed(signed_event.error());
  return std::move(*signed_event);
}

PairingResult<std::string> handle_offer(PairingSession& session, const Event& event) {
  if (auto st = check_forward(session, PairingState::Waiting); !st) return std::move(st).take_error();
  if (auto st = check_event(session, event); !st) return std::move(st).take_error();
  auto opened = open_message(session, event);
  if (!opened) return std::move(opened).take_error();
  auto offer = expect_kind<Offer>(std::move(*opened), "offer");
  if (!offer) return std::move(offer).take_error();
  if (offer->version != 1)
    return PairingError::unexpected_message("version 1", "version " + std::to_string(offer->version));

  Bytes32 received{};
  if (auto st = tavrin::encoding::hex_decode_into(offer->session_id, received); !st)
    return PairingError::invalid_session_id();
  // Compared in constant time, so the duration does not tell how many leading bytes of a guess
  // were right. Undecodable hex and a wrong id give the same error.
  if (!constant_time_eq(received, session.session_id.span())) return PairingError::invalid_session_id();

  // Stored before the key agreement, so it remains if that fails. The state is then still Waiting:
  // a later offer can replace the key, while abort_session already takes the path that seals an
  // Abort.
  session.peer = event.pubkey;
  auto shared = crypto::ecdh_x_only(session.keys.secret_key().span(), *session.peer);
  if (!shared) return PairingError::signing_failed(shared.error());
  Sas sas = derive_sas(shared->span(), session.secret.span());
  shared->wipe();

  // Nothing after this point returns an error, so the code, key, state and seen id change
  // together.
  session.sas_code = sas.code;
  session.sas_key = std::move(sas.key);
  session.state = PairingState::Confirming;
  session.seen_ids.insert(event.id);
  return format_sas_code(sas.code);
}

std::optional<Bytes32> session_transcript_hash(const PairingSession& session) {
  // Empty until handle_offer has succeeded; a peer left by a failed key agreement is not enough
  // without the SAS key.
  if (!session.sas_key || !session.peer) return std::nullopt;
  return transcript_hash(session.secret.span(), session.session_id.span(), session.public_key(), *session.peer,
                         session.sas_key->span());
}

// Nothing here compares codes: the call itself counts as the confirmation.
PairingResult<Event> confirm_sas(PairingSession& session) {
  if (auto st = check_forward(session, PairingState::Confirming); !st) return std::move(st).take_error();
  if (!session.sas_key) return PairingError::sas_code_mismatch();
  if (!session.peer) return PairingError::invalid_pubkey("no peer pubkey set");
  // Never empty here, since the two checks above rule out both cases in which
  // session_transcript_hash returns nullopt.
  const Bytes32 hash = *session_transcript_hash(session);
  auto sealed = seal_message(session, SasConfirm{tavrin::encoding::hex_encode(hash)});
  if (!sealed) return sealed;
  // Reached only with a sealed event in hand; after a failed seal the session stays in Confirming
  // and the call can be repeated.
  session.state = PairingState::Transferring;
  return sealed;
}

PairingResult<Event> send_payload(PairingSession& session, PayloadType type, tavrin::SecretString&& payload) {
  // Taken over at once: whatever happens below, the text is wiped when `message` goes.
  PairingMessage message = Payload{type, std::move(payload)};
  // Runs before the checks, so a refused call also uses up the caller's payload; another attempt
  // needs a fresh one.
  payload.clear();
  if (auto st = check_forward(session, PairingState::Transferring); !st) return std::move(st).take_error();
  auto sealed = seal_message(session, message);
  if (!sealed) return sealed;
  session.state = PairingState::PayloadExchanged;
  return sealed;
}

PairingResult<void> handle_complete(PairingSession& session, const Event& event) {
  // The lifetime bounds the steps before the payload; once it has gone out, the phone's answer
  // is taken whenever it comes.
  if (session.state != PairingState::PayloadExchanged) {
    // The call fails in these states either way; this only makes an expired session report the
    // expiry instead of the state mismatch.
    if (auto st = check_lifetime(session); !st) return st;
  }
  if (auto st = check_state(session, PairingState::PayloadExchanged); !st) return st;
  if (auto st = check_role(session); !st) return st;
  if (auto st = check_sender(session, event); !st) return st;
  auto opened = open_message(session, event);
  if (!opened) return std::move(opened).take_error();
  auto complete = expect_kind<Complete>(std::move(*opened), "complete");
  if (!complete) return std::move(complete).take_error();
  if (!complete->success) {
    // Aborted is terminal, so a later Complete, even a successful one, is refused by the state
    // check.
    session.state = PairingState::Aborted;
    return PairingError::unexpected_message("complete(success=true)", "complete(success=false)");
  }
  session.state = PairingState::Completed;
  session.seen_ids.insert(event.id);
  return {};
}

PairingResult<AbortReason> handle_abort(PairingSession& session, const Event& event) {
  // Neither lifetime nor role is checked, so an abort is still accepted after the session has
  // expired.
  if (auto st = check_terminal(session); !st) return std::move(st).take_error();
  if (!session.peer) return PairingError::invalid_pubkey("cannot accept abort before peer is known");
  if (auto st = check_sender(session, event); !st) return std::move(st).take_error();
  auto opened = open_message(session, event);
  if (!opened) return std::move(opened).take_error();
  auto abort = expect_kind<Abort>(std::move(*opened), "abort");
  if (!abort) return std::move(abort).take_error();
  session.state = PairingState::Aborted;
  session.seen_ids.insert(event.id);
  return abort->reason;
}

PairingResult<std::optional<Event>> abort_session(PairingSession& session, AbortReason reason) {
  if (auto st = check_terminal(session); !st) return std::move(st).take_error();
  if (!session.peer) {
    // With no peer there is nobody to seal a message for, so the session just ends; the empty
    // optional is a success, not an error.
    session.state = PairingState::Aborted;
    return std::optional<Event>();
  }
  auto sealed = seal_message(session, Abort{reason});
  // A failed seal returns before the state changes, so the session is not aborted and the caller
  // may try again.
  if (!sealed) return std::move(sealed).take_error();
  session.state = PairingState::Aborted;
  return std::optional<Event>(std::move(*sealed));
}

}  // namespace kavel::pairing
