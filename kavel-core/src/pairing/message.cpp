/*
 * Writes pairing messages as compact JSON and reads them back. The writer is one template run
 * twice, first over a counting sink and then over a wiping buffer reserved to that size. The
 * reader works in two phases, because the tag may follow the fields it explains: read_head finds
 * the tag and stores the other values, then read_variant picks the slot table for that tag and
 * read_fields fills the struct. Name tables, variant alternatives and enumerators are linked by
 * index, so their orders must change together.
 */
#include "kavel-core/src/pairing/message.hpp"

#include "base/json/quote.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "base/json/json.hpp"

namespace kavel::pairing {

namespace json = tavrin::json;

namespace {

// The position is the link between three places: the alternative's index in PairingMessage, the
// tag that read_head returns and the case in read_variant. "payload" is 2 in each of them.
constexpr std::array<std::string_view, 5> kTags = {"offer", "sas-confirm", "payload", "complete", "abort"};
// Indexed by the value of PayloadType when writing, and cast back to it when reading: "connect" is
// 2, as is PayloadType::Connect.
constexpr std::array<std::string_view, 4> kPayloadTypes = {"nsec", "bunker", "connect", "custom"};
// Follows the values of AbortReason, as does kReasonNames below, so one reason has the same index
// in both.
constexpr std::array<std::string_view, 5> kReasonWire = {"sas_mismatch", "user_denied", "timeout", "protocol_error",
                                                         "unknown"};
constexpr std::array<std::string_view, 5> kReasonNames = {"SasMismatch", "UserDenied", "Timeout", "ProtocolError",
                                                          "Unknown"};
constexpr std::string_view kExpectedMessage = "internally tagged enum PairingMessage";

// ---------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------

struct CountSink {
  // Has the same put overloads as SecretSink, so write_message can measure the text without
  // storing any of it.
  std::size_t n = 0;
  void put(char) { ++n; }
  void put(std::string_view s) { n += s.size(); }
};
// Only refers to the buffer, which must outlive the sink.
struct SecretSink {
  tavrin::SecretString& out;
  void put(char c) { out.push_back(c); }
  void put(std::string_view s) { out.append(s); }
};

template <class Sink>
void put_string(Sink& out, std::string_view s) {
  tavrin::json::write_quoted(out, s);
}

// Writes the comma first, so it is valid only after an earlier member. That holds because
// write_message has already put "type".
template <class Sink>
void put_member(Sink& out, std::string_view name) {
  out.put(',');
  put_string(out, name);
  out.put(':');
}

// Must produce the same characters on both runs, since the first run's count sizes the buffer for
// the second. Complete with success true gives {"type":"complete","success":true}, which counts as
// 34. The last branch serves Abort, the one alternative not tested for by name.
template <class Sink>
void write_message(Sink& out, const PairingMessage& m) {
  out.put("{\"type\":");
  put_string(out, message_type_name(m));
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Offer>) {
          put_member(out, "session_id");
          put_string(out, v.session_id);
          put_member(out, "version");
          out.put(std::to_string(v.version));
        } else if constexpr (std::is_same_v<T, SasConfirm>) {
          put_member(out, "transcript_hash");
          put_string(out, v.transcript_hash);
        } else if constexpr (std::is_same_v<T, Payload>) {
          put_member(out, "payload_type");
          put_string(out, payload_type_wire(v.payload_type));
          put_member(out, "payload");
          // Quoted straight from a view, so the secret text does not pass through a plain
          // std::string on its way out.
          put_string(out, v.payload.view());
        } else if constexpr (std::is_same_v<T, Complete>) {
          put_member(out, "success");
          out.put(v.success ? "true" : "false");
        } else {
          put_member(out, "reason");
          put_string(out, abort_reason_wire(v.reason));
        }
      },
      m);
  out.put('}');
}

// ---------------------------------------------------------------------------------------------
// Reader, phase 1: the outer value, the tag and the stored members or elements
// ---------------------------------------------------------------------------------------------

// A stored value and where its text stands (the enumerations need the text to see an object
// that names one member twice, which the Value keeps once).
struct Stored {
  json::Value value;
  // Points into the text being parsed, so that text must outlive the Stored and the Head that
  // holds it.
  std::string_view raw;
};

// Carries the result of phase 1 to phase 2. Members are filled for the object form and elements
// for the array form, never both. The values may hold a payload secret, hence the wiping
// destructor; declaring the moves also rules out copies, and a Head that was moved from by
// construction has empty vectors left, so nothing in it needs wiping.
struct Head {
  std::size_t tag = 0;
  bool array_form = false;
  std::vector<std::pair<std::string, Stored>> members;
  std::vector<Stored> elements;

  Head() = default;
  Head(Head&&) = default;
  Head& operator=(Head&&) = default;
  ~Head() {
    for (auto& [name, s] : members) json::wipe_strings(s.value);
    for (auto& s : elements) json::wipe_strings(s.value);
  }
};

// Reads the value that comes next, keeping its text span.
json::Outcome<Stored> read_stored(json::TextReader& r, std::string_view text) {
  // Puts begin on the value itself. With " 12" starting at offset 5, begin is 6 and the reader
  // ends at 8, so raw is "12" without the space.
  r.skip_whitespace();
  const std::size_t begin = r.offset();
  auto v = r.read_value();
  if (!v) return std::move(v).take_failure();
  return Stored{std::move(*v), text.substr(begin, r.offset() - begin)};
}

// Stores values without judging them, since in the object form the variant may not be known until
// the last member. A repeated "type" fails here; other repeated names are all kept in members, so
// that read_fields can tell whether they matter.
json::Outcome<Head> read_head(json::TextReader& r, std::string_view text) {
  return r.read_container<Head>(
      kExpectedMessage,
      [&](json::ObjectAccess& obj) -> json::Outcome<Head> {
        Head h;
        bool have_tag = false;
        for (;;) {
          auto key = obj.next_key();
          if (!key) return std::move(key).take_failure();
          if (!*key) break;
          if (**key == "type") {
            if (have_tag) return json::duplicate_field("type");
            auto tag = obj.value_variant(kTags);
            if (!tag) return std::move(tag).take_failure();
            h.tag = *tag;
            have_tag = true;
          } else {
            if (auto colon = obj.begin_value(); !colon) return std::move(colon).take_failure();
            auto v = read_stored(obj.reader(), text);
            if (!v) return std::move(v).take_failure();
            h.members.emplace_back(std::move(**key), std::move(*v));
          }
        }
        if (!have_tag) return json::missing_field("type");
        return h;
      },
      [&](json::ArrayAccess& arr) -> json::Outcome<Head> {
        Head h;
        h.array_form = true;
        auto first = arr.next();
        if (!first) return std::move(first).take_failure();
        // An empty array has no tag, so it fails with the same text as an object without "type".
        if (!*first) return json::missing_field("type");
        auto tag = arr.reader().read_variant(kTags);
        if (!tag) return std::move(tag).take_failure();
        h.tag = *tag;
        for (;;) {
          auto more = arr.next();
          if (!more) return std::move(more).take_failure();
          if (!*more) return h;
          auto v = read_stored(arr.reader(), text);
          if (!v) return std::move(v).take_failure();
          h.elements.push_back(std::move(*v));
        }
      });
}

// ---------------------------------------------------------------------------------------------
// Reader, phase 2: the variant's fields from the stored values (no positions)
// ---------------------------------------------------------------------------------------------

json::Outcome<std::string> string_field(const Stored& s) {
  if (s.value.is_string()) return s.value.get_ref<const std::string&>();
  return json::invalid_type(json::describe(s.value), "a string");
}

// Fails in two ways: a value that is not a number is an invalid type, while a number goes on to
// integer_from for the conversion to 32 bits.
json::Outcome<std::uint32_t> u32_field(const Stored& s) {
  auto n = json::number_of(s.value);
  if (!n) return json::invalid_type(json::describe(s.value), "u32");
  return json::integer_from<std::uint32_t>(*n, "u32");
}

json::Outcome<bool> bool_field(const Stored& s) {
  if (s.value.is_boolean()) return s.value.get<bool>();
  return json::invalid_type(json::describe(s.value), "a boolean");
}

// Members of an object read before (so its text is well formed), counted as written.
std::size_t written_members(std::string_view raw) {
  // Reads the text again with a new reader and counts keys, repeats included:
  // {"nsec":null,"nsec":null} gives 2, although the parsed Value holds one member.
  json::TextReader r(raw);
  auto n = r.read_container<std::size_t>(
      "",
      [](json::ObjectAccess& obj) -> json::Outcome<std::size_t> {
        std::size_t count = 0;
        for (;;) {
          auto key = obj.next_key();
          if (!key) return std::move(key).take_failure();
          if (!*key) return count;
          ++count;
          if (auto skipped = obj.skip_value(); !skipped) return std::move(skipped).take_failure();
        }
      },
      json::refuse);
  // A failure becomes 0, which the caller refuses just as it refuses 2, because it accepts only 1.
  return n ? *n : 0;
}

// Returns an index into names, which callers cast to their enumeration. The fallback index other
// is passed on to unit_variant_from_value; payload types give none, abort reasons give Unknown.
json::Outcome<std::size_t> unit_enum_field(const Stored& s, std::span<const std::string_view> names,
                                           std::optional<std::size_t> other) {
  if (s.value.is_object() && written_members(s.raw) != 1) return json::invalid_value("map", "map with a single key");
  return json::unit_variant_from_value(s.value, names, other);
}

// One field of a variant: its name, whether it must be given, and how a stored value sets it.
template <class Out>
struct Slot {
  std::string_view name;
  bool required;
  // A plain function pointer, so the lambdas in the slot tables cannot capture anything.
  json::Outcome<void> (*set)(Out&, const Stored&);
};

// Fills Out from either form. Arrays match slots by position and objects by name, so the order of
// a slot table is also the field order of the array form. N excludes the tag, which read_head has
// already taken.
template <class Out, std::size_t N>
json::Outcome<Out> read_fields(const Head& h, const std::array<Slot<Out>, N>& slots, std::string_view with_n) {
  // Starts from the struct's own defaults, which is how an Offer without "version" ends up with 1.
  Out out{};
  if (h.array_form) {
    for (std::size_t i = 0; i < N; ++i) {
      // The array is too short for this slot. ["offer"] fails at slot 0 with length 0, because
      // session_id is required; ["offer","ab"] passes, since only the optional version is lacking.
      if (i >= h.elements.size()) {
        if (slots[i].required) return json::invalid_length(h.elements.size(), with_n);
        continue;  // the default stays
      }
      if (auto st = slots[i].set(out, h.elements[i]); !st) return std::move(st).take_failure();
    }
    // Checked after the slots are set, so a bad field is reported ahead of surplus elements.
    // ["complete",true,1] has 2 elements for 1 slot and fails here.
    if (h.elements.size() > N) return json::invalid_length(h.elements.size(), json::elements_in_sequence(N));
    return out;
  }
  std::array<bool, N> seen{};
  // A name that matches no slot runs through the inner loop without effect, so unknown members are
  // ignored, even when repeated.
  for (const auto& [name, value] : h.members) {
    for (std::size_t i = 0; i < N; ++i) {
      if (name != slots[i].name) continue;
      // Comes before set, so a second "version" is reported as a duplicate whatever its value is.
      if (seen[i]) return json::duplicate_field(slots[i].name);
      if (auto st = slots[i].set(out, value); !st) return std::move(st).take_failure();
      seen[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < N; ++i)
    if (!seen[i] && slots[i].required) return json::missing_field(slots[i].name);
  return out;
}

// Lets a slot setter be a single expression: it passes a failure on and leaves the target
// untouched, or moves the value in.
template <class T>
json::Outcome<void> assign(T& to, json::Outcome<T> from) {
  if (!from) return std::move(from).take_failure();
  to = std::move(*from);
  return {};
}

const std::array<Slot<Offer>, 2> kOfferSlots = {{
    {"session_id", true, [](Offer& o, const Stored& s) { return assign(o.session_id, string_field(s)); }},
    {"version", false, [](Offer& o, const Stored& s) { return assign(o.version, u32_field(s)); }},
}};
const std::array<Slot<SasConfirm>, 1> kSasConfirmSlots = {{
    {"transcript_hash", true,
     [](SasConfirm& o, const Stored& s) { return assign(o.transcript_hash, string_field(s)); }},
}};
// Both members are required, so the default of Custom in the struct never stands in for an absent
// payload_type.
const std::array<Slot<Payload>, 2> kPayloadSlots = {{
    {"payload_type", true,
     [](Payload& o, const Stored& s) -> json::Outcome<void> {
       auto idx = unit_enum_field(s, kPayloadTypes, std::nullopt);
       if (!idx) return std::move(idx).take_failure();
       o.payload_type = static_cast<PayloadType>(*idx);
       return {};
     }},
    {"payload", true,
     [](Payload& o, const Stored& s) -> json::Outcome<void> {
       // Does not use string_field, which would return the secret in a plain std::string. The
       // reference lets SecretString be built directly from the stored value, which Head wipes
       // later.
       if (!s.value.is_string()) return json::invalid_type(json::describe(s.value), "a string");
       o.payload = tavrin::SecretString(s.value.get_ref<const std::string&>());
       return {};
     }},
}};
const std::array<Slot<Complete>, 1> kCompleteSlots = {{
    {"success", true, [](Complete& o, const Stored& s) { return assign(o.success, bool_field(s)); }},
}};
const std::array<Slot<Abort>, 1> kAbortSlots = {{
    {"reason", true,
     [](Abort& o, const Stored& s) -> json::Outcome<void> {
       auto idx = unit_enum_field(s, kReasonWire, static_cast<std::size_t>(AbortReason::Unknown));
       if (!idx) return std::move(idx).take_failure();
       o.reason = static_cast<AbortReason>(*idx);
       return {};
     }},
}};

// Joins the typed slot table to the common result type. The with_n text is the expectation
// reported when an array is too short.
template <class T, std::size_t N>
json::Outcome<PairingMessage> variant_of(const Head& h, const std::array<Slot<T>, N>& slots, std::string_view with_n) {
  auto v = read_fields(h, slots, with_n);
  if (!v) return std::move(v).take_failure();
  return PairingMessage(std::move(*v));
}

// The tag is an index into kTags, so the default case can only be 4, abort.
json::Outcome<PairingMessage> read_variant(const Head& h) {
  switch (h.tag) {
    case 0: return variant_of(h, kOfferSlots, "struct variant PairingMessage::Offer with 2 elements");
    case 1: return variant_of(h, kSasConfirmSlots, "struct variant PairingMessage::SasConfirm with 1 element");
    case 2: return variant_of(h, kPayloadSlots, "struct variant PairingMessage::Payload with 2 elements");
    case 3: return variant_of(h, kCompleteSlots, "struct variant PairingMessage::Complete with 1 element");
    default: return variant_of(h, kAbortSlots, "struct variant PairingMessage::Abort with 1 element");
  }
}

}  // namespace

std::string_view message_type_name(const PairingMessage& message) { return kTags[message.index()]; }

// An enumerator value outside the table, possible through a cast, is written as "custom" and does
// not index past the end. The two functions below do likewise with their unknown entry.
std::string_view payload_type_wire(PayloadType type) {
  const auto i = static_cast<std::size_t>(type);
  return i < kPayloadTypes.size() ? kPayloadTypes[i] : kPayloadTypes[3];
}

std::string_view abort_reason_wire(AbortReason reason) {
  const auto i = static_cast<std::size_t>(reason);
  return i < kReasonWire.size() ? kReasonWire[i] : kReasonWire[4];
}

std::string_view abort_reason_name(AbortReason reason) {
  const auto i = static_cast<std::size_t>(reason);
  return i < kReasonNames.size() ? kReasonNames[i] : kReasonNames[4];
}

tavrin::SecretString serialize_pairing_message(const PairingMessage& message) {
  CountSink count;
  write_message(count, message);
  tavrin::SecretString out;
  out.reserve(count.n);  // written in place: no partial copy is left behind by growing
  SecretSink sink{out};
  write_message(sink, message);
  return out;
}

// Checks for trailing text last, so a field fault takes precedence: {"type":"complete"} x reports
// the missing "success", not the x. The stored values are wiped when head goes out of scope, on
// the failure paths too.
tavrin::Result<PairingMessage> parse_pairing_message(std::string_view text) {
  json::TextReader r(text);
  auto head = read_head(r, text);
  if (!head) return tavrin::err(head.failure().text());
  auto message = read_variant(*head);
  if (!message) return tavrin::err(message.failure().text());
  if (auto end = r.end(); !end) return tavrin::err(end.failure().text());
  return std::move(*message);
}

}  // namespace kavel::pairing
