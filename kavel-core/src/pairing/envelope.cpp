/*
 * Turns a pairing message into a signed, encrypted event and back. For sending, seal_message draws
 * the random inputs and the clock from the session's environment and leaves the work to seal_with,
 * which depends on its arguments alone. For receiving, check_sender builds on check_event, and
 * open_message hands the session's secret key to open_with. Opening does not run the event checks
 * itself, so the caller has to do that first.
 */
#include "kavel-core/src/pairing/envelope.hpp"

#include <string>

#include "base/common/text.hpp"
#include "base/crypto/nip44.hpp"
#include "base/encoding/hex.hpp"

namespace kavel::pairing {

namespace crypto = tavrin::crypto;
namespace nip44 = tavrin::crypto::nip44;
using tavrin::encoding::hex_encode;

PairingResult<Event> seal_with(const crypto::KeyPair& sender, Span32 recipient, const PairingMessage& message,
                               const SealInputs& inputs) {
  std::string content;
  {
    const tavrin::SecretString json = serialize_pairing_message(message);  // wiped when it goes
    // The key comes out the same from either side's secret key and the other's public key, which
    // is how open_with can derive it again.
    auto key = nip44::conversation_key(sender.secret_key().span(), recipient);
    if (!key) return PairingError::nip44_failure(key.error());
    auto payload = nip44::encrypt(json.bytes(), key->span(), std::span<const std::uint8_t, 32>(inputs.nonce));
    if (!payload) return PairingError::nip44_failure(payload.error());
    content = std::move(*payload);
  }
  const std::uint64_t offset = inputs.offset_draw % kCreatedAtSpread;
  // The offset is 0 to 30 seconds: a draw of 100 gives 7, so 1,700,000,000 becomes 1,699,999,993.
  // A clock smaller than the offset gives 0, as the unsigned subtraction would wrap around.
  const std::uint64_t created_at = inputs.unix_now < offset ? 0 : inputs.unix_now - offset;
  Tags tags{{"p", hex_encode(recipient)}};
  auto event = sign_event(sender, created_at, kPairingKind, std::move(tags), std::move(content), inputs.aux);
  if (!event) return PairingError::signing_failed(event.error());
  return std::move(*event);
}

PairingResult<Event> seal_message(const PairingSession& session, const PairingMessage& message) {
  // This has to come before the peer is dereferenced below, and it also means a refused call draws
  // nothing.
  if (!session.peer) return PairingError::invalid_pubkey("no peer pubkey set");
  SealInputs in;
  in.unix_now = session.env->unix_now();
  session.env->random(in.nonce);
  std::array<std::uint8_t, 8> draw{};
  session.env->random(draw);
  // The first byte is the lowest: bytes 01 02 followed by zeros make 513, an offset of 17.
  for (std::size_t i = 0; i < 8; ++i) in.offset_draw |= std::uint64_t{draw[i]} << (8 * i);
  session.env->random(in.aux);
  auto sealed = seal_with(session.keys, *session.peer, message, in);
  // The result is held in a variable so that the nonce and auxiliary data are wiped whether
  // sealing worked or failed.
  tavrin::secret::wipe(in.nonce.data(), in.nonce.size());
  tavrin::secret::wipe(in.aux.data(), in.aux.size());
  return sealed;
}

PairingResult<void> check_event(const PairingSession& session, const Event& event) {
  // Verification comes first, so the id, kind and tags looked at below are the ones the author
  // signed.
  if (auto st = verify_event(event); !st) return PairingError::invalid_pubkey("event verification failed: " + st.error());
  if (!session.seen_ids.empty() && session.seen_ids.contains(event.id))
    return PairingError::unexpected_message("new event", "duplicate event id");
  if (event.kind != kPairingKind)
    return PairingError::unexpected_message("kind " + std::to_string(kPairingKind), "kind " + std::to_string(event.kind));
  const std::string own = session.public_key_hex();
  for (const auto& tag : event.tags) {
    // One matching "p" tag is enough, wherever it stands; further elements in it are ignored, and
    // the size test guards the two reads.
    if (tag.size() >= 2 && tag[0] == "p" && tag[1] == own) return {};
  }
  return PairingError::invalid_pubkey("event p-tag does not match our ephemeral pubkey");
}

PairingResult<void> check_sender(const PairingSession& session, const Event& event) {
  if (auto st = check_event(session, event); !st) return std::move(st).take_error();
  // Until the session has a peer, an event from any author passes here.
  if (session.peer && *session.peer != event.pubkey)
    return PairingError::invalid_pubkey(
        tavrin::text::format("event from {} but expected {}", {hex_encode(event.pubkey), hex_encode(*session.peer)}));
  return {};
}

PairingResult<PairingMessage> open_with(Span32 own_secret_key, const Event& event) {
  const std::size_t length = event.content.size();
  // Content of an impossible length is turned away before any key derivation or decryption is
  // spent on it.
  if (length < nip44::kMinPayloadLength || length > nip44::kMaxPayloadLength)
    return PairingError::unexpected_message("NIP-44 content (132\u201387472 chars)", std::to_string(length) + " chars");
  auto key = nip44::conversation_key(own_secret_key, event.pubkey);
  if (!key) return PairingError::nip44_failure(key.error());
  auto plain = nip44::decrypt(event.content, key->span());
  if (!plain) return PairingError::nip44_failure(plain.error());
  if (!tavrin::text::is_valid_utf8(plain->view())) return PairingError::nip44_failure("invalid UTF-8 in plaintext");
  if (plain->size() >= 65536) {
    // The size is saved first because the buffer is cleared before the error text is built.
    const std::size_t p = plain->size();
    plain->clear();
    return PairingError::unexpected_message("plaintext \u2264 65535 bytes", std::to_string(p) + " bytes");
  }
  auto message = parse_pairing_message(plain->view());
  // The parsed message is still used after this, so it must own its strings and not point into the
  // plaintext.
  plain->clear();  // the buffer wipes itself again when released
  if (!message) return PairingError::json_failure(message.error());
  return std::move(*message);
}

PairingResult<PairingMessage> open_message(const PairingSession& session, const Event& event) {
  return open_with(session.keys.secret_key().span(), event);
}

}  // namespace kavel::pairing
