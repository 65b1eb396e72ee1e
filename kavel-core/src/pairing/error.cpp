/*
 * Builds the text of an error by choosing the pattern for its kind and filling in the carried
 * strings.
 */
#include "kavel-core/src/pairing/error.hpp"

namespace kavel::pairing {

std::string PairingError::display() const {
  switch (kind_) {
    case PairingErrorKind::InvalidQrUri: return "invalid QR URI: " + text_;
    case PairingErrorKind::InvalidSessionId: return "invalid session ID";
    case PairingErrorKind::SasCodeMismatch: return "SAS mismatch";
    case PairingErrorKind::TranscriptMismatch: return "transcript hash mismatch";
    case PairingErrorKind::UnexpectedMessage:
      // Here text_ holds the expected part: "new event" and "duplicate event id" give "unexpected
      // message type: expected new event, got duplicate event id".
      return "unexpected message type: expected " + text_ + ", got " + got_;
    case PairingErrorKind::SessionExpired: return "session expired";
    case PairingErrorKind::Nip44Failure: return "NIP-44 error: " + text_;
    case PairingErrorKind::JsonFailure: return "JSON error: " + text_;
    case PairingErrorKind::InvalidPubkey: return "invalid pubkey: " + text_;
    case PairingErrorKind::SigningFailed: return "event signing failed: " + text_;
  }
  // Reached only if kind_ holds a value that is not one of the enumerators.
  return "unknown pairing error";
}

}  // namespace kavel::pairing
