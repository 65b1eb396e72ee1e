/*
 * Turns a request into a signed event. identity_sign_event resolves the data directory and calls
 * sign_event, which loads the identity, fills in the event, hashes the text from event_id_text and
 * signs that hash; to_json then shapes the reply. The hashed text and the returned fields must
 * agree, or a verifier recomputes another id.
 */
#include "identity/signing.hpp"

#include <chrono>

#include "base/crypto/primitives.hpp"
#include "base/encoding/hex.hpp"
#include "identity/identity.hpp"

namespace tavrin::identity {

json::Value SignedEvent::to_json() const {
  json::Value v = json::Value::object();
  v["id"] = id;
  v["pubkey"] = pubkey;
  v["created_at"] = created_at;
  v["kind"] = kind;
  json::Value t = json::Value::array();
  for (const auto& tag : tags) t.push_back(tag);
  v["tags"] = std::move(t);
  v["content"] = content;
  v["sig"] = sig;
  return v;
}

// Numbers go in unquoted and no spaces are added. Time 5, kind 1, tags e,x and p, and content hi
// end as ,5,1,[["e","x"],["p"]],"hi"]; without tags the list is [].
std::string event_id_text(std::string_view pubkey_hex, std::uint64_t created_at, std::uint16_t kind,
                          const Tags& tags, std::string_view content) {
  std::string out;
  // Just an estimate; escaping can make the text longer, and the string then grows.
  out.reserve(96 + content.size() + tags.size() * 16);
  out += "[0,";
  json::append_quoted(out, pubkey_hex);
  out += ',';
  out += std::to_string(created_at);
  out += ',';
  out += std::to_string(kind);
  out += ",[";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i) out += ',';
    out += '[';
    for (std::size_t j = 0; j < tags[i].size(); ++j) {
      if (j) out += ',';
      json::append_quoted(out, tags[i][j]);
    }
    out += ']';
  }
  out += "],";
  json::append_quoted(out, content);
  out += ']';
  return out;
}

std::uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A negative count cast to unsigned would wrap to a huge time.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

Result<SignedEvent> sign_event(const std::filesystem::path& data_dir, const SignEventRequest& request) {
  auto identity = load_or_create_identity(data_dir);
  if (!identity) return std::move(identity).take_error();

  SignedEvent ev;
  ev.pubkey = identity->public_key_hex;
  ev.created_at = request.created_at ? *request.created_at : unix_now();
  ev.kind = request.kind;
  ev.tags = request.tags;
  ev.content = request.content;

  // Reads the filled-in event, not the request, so a defaulted time is hashed exactly as returned.
  const std::string text = event_id_text(ev.pubkey, ev.created_at, ev.kind, ev.tags, ev.content);
  const crypto::Bytes32 id = crypto::sha256(text);
  // Signs the 32 raw hash bytes, not their hex form.
  auto sig = crypto::schnorr_sign(identity->key_pair, id);
  if (!sig) return err("sign event: " + sig.error());
  ev.id = encoding::hex_encode(id);
  ev.sig = encoding::hex_encode(*sig);
  return ev;
}

Result<SignEventRequest> decode_sign_event_request(const json::Value& v) {
  return json::decode_value<SignEventRequest>(v);
}

Result<json::Value> identity_sign_event(fw::AppHandle& app, const SignEventRequest& request) {
  auto dir = app.app_data_dir();
  if (!dir) return err("resolve app data dir: " + dir.error());
  auto signed_event = sign_event(*dir, request);
  if (!signed_event) return std::move(signed_event).take_error();
  return signed_event->to_json();
}

}  // namespace tavrin::identity
