#pragma once
// Nostr event signing (NIP-01 id, BIP-340 signature with 32 zero bytes of auxiliary data) under
// the identity of the data directory, loaded afresh for every event.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/common/result.hpp"
#include "base/json/json.hpp"
#include "framework/core/app.hpp"

namespace tavrin::identity {

using Tags = std::vector<std::vector<std::string>>;

// `kind` and `created_at` are JSON integers; "-0" counts as the integer 0 (the reader keeps it as
// the float -0.0, which is what the pairing messages want of it).
template <class Int>
struct EventInteger {
  static constexpr std::string_view kExpected = json::integer_expectation<Int>();
  static json::Number whole(json::Number n) {
    if (n.kind == json::Number::Kind::Float && n.f == 0 && std::signbit(n.f)) return json::Number{};
    return n;
  }
  static json::Outcome<Int> from_text(json::TextReader& r) {
    auto n = r.read_number(kExpected);
    if (!n) return std::move(n).take_failure();
    auto v = json::integer_from<Int>(whole(*n), kExpected);
    if (!v) return r.fix(std::move(v).take_failure());
    return v;
  }
  static json::Outcome<Int> from_value(const json::Value& v) {
    auto n = json::number_of(v);
    if (!n) return json::invalid_type(json::describe(v), kExpected);
    return json::integer_from<Int>(whole(*n), kExpected);
  }
};

// The same, or null for none.
template <class Int>
struct OptionalEventInteger {
  static json::Outcome<std::optional<Int>> from_text(json::TextReader& r) {
    auto null = r.read_null_if_next();
    if (!null) return std::move(null).take_failure();
    if (*null) return std::optional<Int>();
    auto v = EventInteger<Int>::from_text(r);
    if (!v) return std::move(v).take_failure();
    return std::optional<Int>(*v);
  }
  static json::Outcome<std::optional<Int>> from_value(const json::Value& v) {
    if (v.is_null()) return std::optional<Int>();
    auto inner = EventInteger<Int>::from_value(v);
    if (!inner) return std::move(inner).take_failure();
    return std::optional<Int>(*inner);
  }
};

struct SignEventRequest {
  std::uint16_t kind = 0;
  std::string content;
  Tags tags;
  std::optional<std::uint64_t> created_at;  // none: now

  static const auto& json_record() {
    static const auto r = json::record<SignEventRequest>(
        "struct SignEventRequest", json::field_with<EventInteger<std::uint16_t>>("kind", &SignEventRequest::kind),
        json::field("content", &SignEventRequest::content), json::field("tags", &SignEventRequest::tags),
        json::field_or_with<OptionalEventInteger<std::uint64_t>>("created_at", &SignEventRequest::created_at,
                                                                 std::optional<std::uint64_t>()));
    return r;
  }
};

struct SignedEvent {
  std::string id;      // 64 lower-case hex digits
  std::string pubkey;  // 64 lower-case hex digits
  std::uint64_t created_at = 0;
  std::uint16_t kind = 0;
  Tags tags;
  std::string content;
  std::string sig;  // 128 lower-case hex digits

  // {"id","pubkey","created_at","kind","tags","content","sig"} in this order.
  json::Value to_json() const;
};

// The text whose SHA-256 is the event id: [0,"<pubkey>",<created_at>,<kind>,<tags>,"<content>"],
// compact, strings escaped as JSON.stringify does.
std::string event_id_text(std::string_view pubkey_hex, std::uint64_t created_at, std::uint16_t kind,
                          const Tags& tags, std::string_view content);

// Seconds since 1970 by the system clock (0 before it).
std::uint64_t unix_now();

Result<SignedEvent> sign_event(const std::filesystem::path& data_dir, const SignEventRequest& request);

// The reader of the command's `request` argument (the texts of the typed decoder, no position).
Result<SignEventRequest> decode_sign_event_request(const json::Value& v);

// The command, once the dispatcher has read `request`: sign_event in the application data
// directory, as the SignedEvent object.
Result<json::Value> identity_sign_event(fw::AppHandle& app, const SignEventRequest& request);

}  // namespace tavrin::identity
