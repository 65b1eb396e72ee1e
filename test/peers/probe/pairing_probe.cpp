// Test-only program: runs one desktop pairing session for tests in other languages. Requests are
// JSON lines on standard input, answers JSON lines on standard output.
//
// Request:  {"op": "...", ...}         Answer: {"ok": true, ...} or {"ok": false, "error": "..."}
//   new_session     relay                      -> link, pubkey   (replaces the session)
//   handle_offer    event                      -> code
//   confirm_sas                                -> event
//   send_payload    payload_type, payload      -> event
//   handle_complete event                      -> (nothing)
//   handle_abort    event                      -> reason (its name)
//   abort_session   reason (wire text)         -> event (or null)
//   state                                      -> state (its name)
//   rewrite         text                       -> text (the message read, then written)
// Session errors are their display texts.
#include <iostream>
#include <optional>
#include <string>

#include "base/json/json.hpp"
#include "kavel-core/src/pairing/session.hpp"

namespace {

using namespace kavel::pairing;
namespace json = tavrin::json;

struct Failure {
  std::string text;
};

std::string str(const json::Value& req, const char* key) {
  if (!req.contains(key) || !req.at(key).is_string()) throw Failure{std::string("missing text `") + key + "`"};
  return req.at(key).get<std::string>();
}

Event event_arg(const json::Value& req) {
  if (!req.contains("event")) throw Failure{"missing `event`"};
  auto e = event_from_value(req.at("event"));
  if (!e) throw Failure{"event: " + e.error()};
  return std::move(*e);
}

template <class T>
T need(PairingResult<T> r) {
  if (!r) throw Failure{r.error().display()};
  return std::move(*r);
}
void need(PairingResult<void> r) {
  if (!r) throw Failure{r.error().display()};
}

std::optional<NewSession> current;

PairingSession& session() {
  if (!current) throw Failure{"no session"};
  return current->session;
}

template <class E, std::size_t N>
E enum_from_wire(std::string_view text, std::string_view (*wire)(E)) {
  for (std::size_t i = 0; i < N; ++i)
    if (wire(static_cast<E>(i)) == text) return static_cast<E>(i);
  throw Failure{"unknown wire text " + std::string(text)};
}

json::Value handle(const json::Value& req) {
  const std::string op = str(req, "op");
  json::Value out = json::Value::object();
  out["ok"] = true;
  if (op == "new_session") {
    current.emplace(new_source_session(str(req, "relay")));
    out["link"] = pairing_qr_uri(current->qr);
    out["pubkey"] = current->session.public_key_hex();
  } else if (op == "handle_offer") {
    out["code"] = need(handle_offer(session(), event_arg(req)));
  } else if (op == "confirm_sas") {
    out["event"] = event_to_json(need(confirm_sas(session())));
  } else if (op == "send_payload") {
    const auto type = enum_from_wire<PayloadType, 4>(str(req, "payload_type"), payload_type_wire);
    out["event"] = event_to_json(need(send_payload(session(), type, tavrin::SecretString(str(req, "payload")))));
  } else if (op == "handle_complete") {
    need(handle_complete(session(), event_arg(req)));
  } else if (op == "handle_abort") {
    out["reason"] = std::string(abort_reason_name(need(handle_abort(session(), event_arg(req)))));
  } else if (op == "abort_session") {
    const auto reason = enum_from_wire<AbortReason, 5>(str(req, "reason"), abort_reason_wire);
    auto sealed = need(abort_session(session(), reason));
    out["event"] = sealed ? event_to_json(*sealed) : json::Value(nullptr);
  } else if (op == "state") {
    out["state"] = std::string(state_name(session().state));
  } else if (op == "rewrite") {
    auto m = parse_pairing_message(str(req, "text"));
    if (!m) throw Failure{m.error()};
    out["text"] = std::string(serialize_pairing_message(*m).view());
  } else {
    throw Failure{"unknown op " + op};
  }
  return out;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    json::Value answer;
    try {
      auto req = json::parse(line);
      if (!req) throw Failure{"request: " + req.error()};
      answer = handle(*req);
    } catch (const Failure& f) {
      answer = json::Value::object();
      answer["ok"] = false;
      answer["error"] = f.text;
    }
    std::cout << json::dump(answer) << std::endl;
  }
  return 0;
}
