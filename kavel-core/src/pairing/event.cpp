/*
 * Turns events into JSON and back, computes their ids, and signs and verifies them. Reading goes
 * through RawEvent, which holds hex as text, and from_raw then decodes that into the fixed-size
 * arrays of Event. Signing and verifying share compute_event_id, so both hash the same serialized
 * array. A parsed event has only the right shape until verify_event accepts it.
 */
#include "kavel-core/src/pairing/event.hpp"

#include <utility>

#include "base/encoding/hex.hpp"

namespace kavel::pairing {

namespace json = tavrin::json;
namespace crypto = tavrin::crypto;
using tavrin::encoding::hex_encode;

namespace {

// Keeps the binary members as hex text, so the JSON layer checks only types and from_raw can name
// the member whose hex is bad.
struct RawEvent {
  std::string id;
  std::string pubkey;
  std::uint64_t created_at = 0;
  std::uint16_t kind = 0;
  Tags tags;
  std::string content;
  std::string sig;

  static const auto& json_record() {
    static const auto r = json::record<RawEvent>(
        "struct Event", json::field("id", &RawEvent::id), json::field("pubkey", &RawEvent::pubkey),
        json::field("created_at", &RawEvent::created_at), json::field("kind", &RawEvent::kind),
        json::field("tags", &RawEvent::tags), json::field("content", &RawEvent::content),
        json::field("sig", &RawEvent::sig));
    return r;
  }
};

// Starts from an explicit array at both levels so that empty lists are written as []:
// {{"p","ab"},{}} becomes [["p","ab"],[]].
json::Value tags_to_json(const Tags& tags) {
  json::Value out = json::Value::array();
  for (const auto& tag : tags) {
    json::Value t = json::Value::array();
    for (const auto& s : tag) t.push_back(s);
    out.push_back(std::move(t));
  }
  return out;
}

// Takes raw by value so that tags and content can be moved out. The first bad hex member ends the
// reading, in the order id, pubkey, sig.
tavrin::Result<Event> from_raw(RawEvent raw) {
  Event e;
  if (auto st = tavrin::encoding::hex_decode_into(raw.id, e.id); !st) return tavrin::err("event id: " + st.error());
  if (auto st = tavrin::encoding::hex_decode_into(raw.pubkey, e.pubkey); !st)
    return tavrin::err("event pubkey: " + st.error());
  if (auto st = tavrin::encoding::hex_decode_into(raw.sig, e.sig); !st)
    return tavrin::err("event sig: " + st.error());
  e.created_at = raw.created_at;
  e.kind = raw.kind;
  e.tags = std::move(raw.tags);
  e.content = std::move(raw.content);
  return e;
}

}  // namespace

std::string Event::id_hex() const { return hex_encode(id); }
std::string Event::pubkey_hex() const { return hex_encode(pubkey); }

// The dumped text is what gets hashed, so element order, spacing and escaping all decide the id.
// The key enters as hex text: 32 bytes become 64 characters.
Bytes32 compute_event_id(Span32 pubkey, std::uint64_t created_at, std::uint16_t kind, const Tags& tags,
                         std::string_view content) {
  json::Value v = json::Value::array();
  v.push_back(0);
  v.push_back(hex_encode(pubkey));
  v.push_back(created_at);
  v.push_back(kind);
  v.push_back(tags_to_json(tags));
  v.push_back(std::string(content));
  return crypto::sha256(json::dump(v));
}

tavrin::Result<Event> sign_event(const crypto::KeyPair& keys, std::uint64_t created_at, std::uint16_t kind,
                                 Tags tags, std::string content, Span32 aux_rand) {
  Event e;
  e.pubkey = keys.public_key();
  e.created_at = created_at;
  e.kind = kind;
  e.tags = std::move(tags);
  e.content = std::move(content);
  // Needs the fields set above and reads them from e, since tags and content were moved out of the
  // parameters. The signature covers only this id, and through it the other fields.
  e.id = compute_event_id(e.pubkey, e.created_at, e.kind, e.tags, e.content);
  auto sig = crypto::schnorr_sign(keys, e.id, aux_rand);
  if (!sig) return std::move(sig).take_error();
  e.sig = *sig;
  return e;
}

tavrin::Status verify_event(const Event& event) {
  // Ties the fields to the signed value: the signature is checked over event.id alone, so without
  // this comparison altered content beside an old id and signature would pass.
  const Bytes32 id = compute_event_id(event.pubkey, event.created_at, event.kind, event.tags, event.content);
  if (id != event.id) return tavrin::err(std::string(kBadEventId));
  if (!crypto::schnorr_verify(event.pubkey, event.id, event.sig)) return tavrin::err(std::string(kBadSignature));
  return {};
}

json::Value event_to_json(const Event& event) {
  json::Value v = json::Value::object();
  v["id"] = hex_encode(event.id);
  v["pubkey"] = hex_encode(event.pubkey);
  v["created_at"] = event.created_at;
  v["kind"] = event.kind;
  v["tags"] = tags_to_json(event.tags);
  v["content"] = event.content;
  v["sig"] = hex_encode(event.sig);
  return v;
}

std::string event_to_text(const Event& event) { return json::dump(event_to_json(event)); }

tavrin::Result<Event> event_from_value(const json::Value& value) {
  auto raw = json::decode_value<RawEvent>(value);
  if (!raw) return std::move(raw).take_error();
  return from_raw(std::move(*raw));
}

tavrin::Result<Event> event_from_text(std::string_view text) {
  auto raw = json::decode_text<RawEvent>(text);
  if (!raw) return std::move(raw).take_error();
  return from_raw(std::move(*raw));
}

}  // namespace kavel::pairing
