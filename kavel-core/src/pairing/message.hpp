#pragma once
// The messages that the desktop and the phone exchange during a pairing, and their JSON text.
//
// Each message travels as the plaintext of one encrypted, signed kind-24134 event (envelope.hpp).
// The JSON form is an object with the tag member "type" and the variant's fields:
//   {"type":"offer","session_id":"<hex>","version":1}
//   {"type":"sas-confirm","transcript_hash":"<hex>"}
//   {"type":"payload","payload_type":"custom","payload":"<text>"}
//   {"type":"complete","success":true}
//   {"type":"abort","reason":"user_denied"}
// The reader also takes the tag anywhere among the members, an array form (tag first, then the
// fields in order) and the enumerations as {"<wire text>": null}. Its failure texts are the
// standard ones of base/json, so the phone and the page see the same words from every reader.
//
// A Payload carries the identity's secret key: its text lives in a wiping buffer, and so does
// the written JSON.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace kavel::pairing {

enum class PayloadType : std::uint8_t { Nsec = 0, Bunker = 1, Connect = 2, Custom = 3 };

enum class AbortReason : std::uint8_t { SasMismatch = 0, UserDenied = 1, Timeout = 2, ProtocolError = 3, Unknown = 4 };

struct Offer {
  std::string session_id;     // hex text of 32 bytes as the phone sends it (checked by handle_offer)
  std::uint32_t version = 1;  // 1 when the member is absent
};
struct SasConfirm {
  std::string transcript_hash;  // 64 lower-case hex digits
};
struct Payload {
  PayloadType payload_type = PayloadType::Custom;
  tavrin::SecretString payload;  // JSON text of the credentials, sent as one escaped string
};
struct Complete {
  bool success = false;
};
struct Abort {
  AbortReason reason = AbortReason::Unknown;
};

// The variants in their fixed order: offer, sas-confirm, payload, complete, abort.
using PairingMessage = std::variant<Offer, SasConfirm, Payload, Complete, Abort>;

// "offer", "sas-confirm", "payload", "complete", "abort".
std::string_view message_type_name(const PairingMessage& message);
// "nsec", "bunker", "connect", "custom".
std::string_view payload_type_wire(PayloadType type);
// "sas_mismatch", "user_denied", "timeout", "protocol_error", "unknown".
std::string_view abort_reason_wire(AbortReason reason);
// "SasMismatch", "UserDenied", "Timeout", "ProtocolError", "Unknown": what the page is shown.
std::string_view abort_reason_name(AbortReason reason);

// Compact JSON: "type" first, then the fields in order, no whitespace; strings escaped as
// JSON.stringify does (\" \\ \b \f \n \r \t, other controls \u00xx, everything else as it is).
tavrin::SecretString serialize_pairing_message(const PairingMessage& message);

// Reads a message (the error is the reading failure's text, with " at line L column C" for the
// failures of the outer value, syntax faults and trailing text). Every copy of the text made
// while reading is wiped before it is released.
tavrin::Result<PairingMessage> parse_pairing_message(std::string_view text);

}  // namespace kavel::pairing
