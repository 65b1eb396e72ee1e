// Pairing messages: the writer's exact bytes and the reader's results and failure texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavel-core/src/pairing/message.hpp"

namespace kavel::pairing {
namespace {

// The view is copied into a std::string before the serializer's temporary result ends, so callers
// can keep the text. The writer test compares this text with literals, and outcome() uses it to
// turn a parsed message back into something comparable.
std::string write(const PairingMessage& m) { return std::string(serialize_pairing_message(m).view()); }

// Whole strings are compared, so member order, the absence of spaces and the spelling of each name
// are all part of what is checked. Reordering the fields in the serializer fails here even though
// the JSON would mean the same.
TEST(PairingMessageWriter, WritesTypeFirstThenFieldsCompactly) {
  struct Case {
    PairingMessage message;
    std::string expected;
  };
  // Filled with push_back because a temporary can then be moved in. A braced list would copy each
  // element, and so would need every message to be copyable.
  std::vector<Case> cases;
  cases.push_back({Offer{"ab01", 1}, R"({"type":"offer","session_id":"ab01","version":1})"});
  // 4294967295 is 2^32 - 1, the largest version a u32 holds. The empty id is still written as ""
  // and not left out.
  cases.push_back({Offer{"", 4294967295u}, R"({"type":"offer","session_id":"","version":4294967295})"});
  cases.push_back({SasConfirm{"00ff"}, R"({"type":"sas-confirm","transcript_hash":"00ff"})"});
  // The payload is carried as a JSON string, not as a nested object, so the quotes of JSON inside
  // it come out escaped.
  cases.push_back({Payload{PayloadType::Custom, tavrin::SecretString("{\"a\":1}")},
                   R"({"type":"payload","payload_type":"custom","payload":"{\"a\":1}"})"});
  cases.push_back({Payload{PayloadType::Nsec, tavrin::SecretString("")},
                   R"({"type":"payload","payload_type":"nsec","payload":""})"});
  cases.push_back({Complete{false}, R"({"type":"complete","success":false})"});
  cases.push_back({Complete{true}, R"({"type":"complete","success":true})"});
  // On the wire a reason is in snake case. abort_reason_name() gives a different spelling,
  // "UserDenied", which the next test pins.
  cases.push_back({Abort{AbortReason::UserDenied}, R"({"type":"abort","reason":"user_denied"})"});
  cases.push_back({Abort{AbortReason::ProtocolError}, R"({"type":"abort","reason":"protocol_error"})"});
  // Escaping: quote, backslash, the five short escapes, other controls as \u00xx in lower case;
  // "/", DEL, U+2028 and other non-ASCII characters as they are.
  cases.push_back({Payload{PayloadType::Bunker, tavrin::SecretString("q\"b\\\b\f\n\r\t\x01\x1f/\x7f\xe2\x80\xa8\xc3\xa9")},
                   "{\"type\":\"payload\",\"payload_type\":\"bunker\",\"payload\":\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001"
                   "\\u001f/\x7f\xe2\x80\xa8\xc3\xa9\"}"});
  cases.push_back({SasConfirm{std::string("a\0b", 3)}, "{\"type\":\"sas-confirm\",\"transcript_hash\":\"a\\u0000b\"}"});
  for (const auto& c : cases) EXPECT_EQ(write(c.message), c.expected);
}

// Default-constructed messages are enough, since the name depends on which alternative is held and
// not on its fields.
TEST(PairingMessageWriter, NamesOfTypesAndReasons) {
  EXPECT_EQ(message_type_name(Offer{}), "offer");
  EXPECT_EQ(message_type_name(SasConfirm{}), "sas-confirm");
  EXPECT_EQ(message_type_name(Payload{}), "payload");
  EXPECT_EQ(message_type_name(Complete{}), "complete");
  EXPECT_EQ(message_type_name(Abort{}), "abort");
  const std::vector<std::pair<AbortReason, std::string>> names = {
      {AbortReason::SasMismatch, "SasMismatch"}, {AbortReason::UserDenied, "UserDenied"},
      {AbortReason::Timeout, "Timeout"},         {AbortReason::ProtocolError, "ProtocolError"},
      {AbortReason::Unknown, "Unknown"}};
  for (const auto& [r, n] : names) EXPECT_EQ(abort_reason_name(r), n);
}

// A message read back, written again (so that every field is compared), or the failure text.
std::string outcome(std::string_view text) {
  // Any failure, whether in the syntax, the tag or a field, arrives here as one text, so a single
  // string comparison covers both outcomes of a read.
  auto m = parse_pairing_message(text);
  // Written messages begin with "{", so the prefix keeps a failure from being mistaken for a
  // message.
  if (!m) return "error: " + m.error();
  // Writing again normalises the input: members return to the writer's order, ignored members
  // vanish and defaults become visible. An offer read without a version therefore shows
  // "version":1.
  return write(*m);
}

// Besides the plain object, the reader takes members in any order, an array, and an enum value
// given as a one-member object holding null or an empty object. The expected text differs from the
// input wherever normalising changes it.
TEST(PairingMessageReader, ReadsEveryAcceptedForm) {
  struct Case {
    std::string text;
    std::string expected;  // as written again
  };
  // A missing version becomes 1 while an explicit 0 stays 0, so the default applies to absence and
  // not to zero. Reasons match by exact case: "Timeout" is not "timeout" and falls back to
  // "unknown", as "weird" does. Payload types have no such fallback; the refusal test below
  // expects an error for "NSEC".
  const std::vector<Case> cases = {
      {R"({"type":"offer","session_id":"ab","version":1})", R"({"type":"offer","session_id":"ab","version":1})"},
      {R"({"session_id":"ab","version":7,"type":"offer"})", R"({"type":"offer","session_id":"ab","version":7})"},
      {R"({"type":"offer","session_id":"ab"})", R"({"type":"offer","session_id":"ab","version":1})"},
      {R"({"type":"offer","session_id":"","version":0})", R"({"type":"offer","session_id":"","version":0})"},
      {R"({"type":"offer","session_id":"ab","version":4294967295})",
       R"({"type":"offer","session_id":"ab","version":4294967295})"},
      {" \t\r\n{\"type\":\"complete\",\"success\":true} \n", R"({"type":"complete","success":true})"},
      // the tag compared after unescaping
      {R"({"typ\u0065":"complete","success":false})", R"({"type":"complete","success":false})"},
      // members of no field, or of another variant's field, are ignored whatever they hold
      {R"({"type":"complete","session_id":5,"x":{"a":[1,{"b":null}],"a":2},"success":true,"reason":[]})",
       R"({"type":"complete","success":true})"},
      {R"({"type":"abort","reason":"weird"})", R"({"type":"abort","reason":"unknown"})"},
      {R"({"type":"abort","reason":"Timeout"})", R"({"type":"abort","reason":"unknown"})"},
      {R"({"type":"abort","reason":{"timeout":null}})", R"({"type":"abort","reason":"timeout"})"},
      {R"({"type":"abort","reason":{"sas_mismatch":{}}})", R"({"type":"abort","reason":"sas_mismatch"})"},
      {R"({"type":"payload","payload_type":{"connect":null},"payload":"a\"b\n\u0001\u00e9"})",
       "{\"type\":\"payload\",\"payload_type\":\"connect\",\"payload\":\"a\\\"b\\n\\u0001\xc3\xa9\"}"},
      {R"({"type":"sas-confirm","transcript_hash":"h"})", R"({"type":"sas-confirm","transcript_hash":"h"})"},
      // array form: the tag first, then the fields in order
      {R"(["complete",true])", R"({"type":"complete","success":true})"},
      {R"(["offer","ab"])", R"({"type":"offer","session_id":"ab","version":1})"},
      {R"(["offer","ab",3])", R"({"type":"offer","session_id":"ab","version":3})"},
      {R"(["payload","nsec","k"])", R"({"type":"payload","payload_type":"nsec","payload":"k"})"},
      {R"(["abort",{"user_denied":null}])", R"({"type":"abort","reason":"user_denied"})"},
  };
  // The input is printed on failure because several rows share one expected text.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// The rows pin an order of checks as well as texts. Syntax and the tag come first and report a
// line and column; then the chosen variant's fields, without a position; text after the message
// comes last. So {"type":"complete"} x reports the missing field, not the trailing x.
TEST(PairingMessageReader, RefusesWithTheReadingTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The unknown-tag texts list every accepted tag in this order, for the object form and the array
  // form alike.
  const std::string tags = "one of `offer`, `sas-confirm`, `payload`, `complete`, `abort`";
  // How a number is classed decides its text. 4294967296 is an integer one above the u32 range,
  // hence "invalid value"; 18446744073709551616 is 2^64, too large for a 64-bit integer, so it is
  // read as floating point and gives "invalid type". 1.0, 1e2 and -0 also count as floating point,
  // even though their values are whole. In the array form, lengths leave out the tag:
  // ["complete",true,1] has length 2 where 1 is expected.
  const std::vector<Case> cases = {
      // the outer value (with positions)
      {R"("offer")", "invalid type: string \"offer\", expected internally tagged enum PairingMessage at line 1 column 7"},
      {"5", "invalid type: integer `5`, expected internally tagged enum PairingMessage at line 1 column 1"},
      {"-2.5", "invalid type: floating point `-2.5`, expected internally tagged enum PairingMessage at line 1 column 4"},
      {"null", "invalid type: null, expected internally tagged enum PairingMessage at line 1 column 4"},
      {"false", "invalid type: boolean `false`, expected internally tagged enum PairingMessage at line 1 column 5"},
      {R"({"session_id":"ab"})", "missing field `type` at line 1 column 19"},
      {"[]", "missing field `type` at line 1 column 2"},
      {"{}", "missing field `type` at line 1 column 2"},
      {R"({"type":"offer","type":"offer","session_id":"ab"})", "duplicate field `type` at line 1 column 22"},
      // the second tag is refused before its value is looked at
      {R"({"type":"offer","type":5})", "duplicate field `type` at line 1 column 22"},
      {R"({"type":"Offer","session_id":"ab"})", "unknown variant `Offer`, expected " + tags + " at line 1 column 15"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"type":null})", "invalid type: null, expected variant identifier at line 1 column 12"},
      {R"([5])", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
      {R"(["ping"])", "unknown variant `ping`, expected " + tags + " at line 1 column 7"},
      // syntax
      {R"({"type":"complete")", "EOF while parsing an object at line 1 column 18"},
      {R"({"type":"complete",})", "trailing comma at line 1 column 20"},
      {"{\"type\":\"complete\",\n\"success\":tru}", "expected ident at line 2 column 14"},
      {R"({"type":"complete","success":true,"n":1e400})", "number out of range at line 1 column 43"},
      {"", "EOF while parsing a value at line 1 column 0"},
      // fields (no positions)
      {R"({"type":"offer","session_id":"ab","version":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"offer","session_id":"ab","version":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"offer","session_id":"ab","version":1.0})", "invalid type: floating point `1`, expected u32"},
      {R"({"type":"offer","session_id":"ab","version":-0})", "invalid type: floating point `-0`, expected u32"},
      {R"({"type":"offer","session_id":"ab","version":1e2})", "invalid type: floating point `100`, expected u32"},
      {R"({"type":"offer","session_id":"ab","version":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32"},
      {R"({"type":"offer","session_id":"ab","version":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"type":"offer","session_id":"ab","version":null})", "invalid type: null, expected u32"},
      {R"({"type":"offer","session_id":"ab","session_id":"cd"})", "duplicate field `session_id`"},
      // the second field is refused before its value is looked at
      {R"({"type":"offer","session_id":"ab","session_id":5})", "duplicate field `session_id`"},
      {R"({"type":"offer","session_id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"offer"})", "missing field `session_id`"},
      {R"({"type":"sas-confirm","transcript_hash":["a"]})", "invalid type: sequence, expected a string"},
      {R"({"type":"payload","payload":"x"})", "missing field `payload_type`"},
      {R"({"type":"payload"})", "missing field `payload_type`"},
      {R"({"type":"payload","payload_type":"nsec"})", "missing field `payload`"},
      {R"({"type":"payload","payload_type":"NSEC","payload":"x"})",
       "unknown variant `NSEC`, expected one of `nsec`, `bunker`, `connect`, `custom`"},
      {R"({"type":"payload","payload_type":{"x":null},"payload":"x"})",
       "unknown variant `x`, expected one of `nsec`, `bunker`, `connect`, `custom`"},
      {R"({"type":"payload","payload_type":true,"payload":"x"})",
       "invalid type: boolean `true`, expected string or map"},
      {R"({"type":"abort","reason":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":"abort","reason":{"timeout":null,"unknown":null}})",
       "invalid value: map, expected map with a single key"},
      // an object naming one member twice has two members as written
      {R"({"type":"abort","reason":{"timeout":null,"timeout":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"type":"abort","reason":{"timeout":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"type":"abort","reason":{"timeout":{"a":null}}})", "invalid type: map, expected unit"},
      {R"({"type":"abort","reason":{"weird":[]}})", "invalid type: sequence, expected unit"},
      {R"({"type":"abort","reason":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"type":"abort"})", "missing field `reason`"},
      {R"({"type":"complete","success":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"type":"complete","success":1})", "invalid type: integer `1`, expected a boolean"},
      // array form lengths
      {R"(["complete",true,1])", "invalid length 2, expected 1 element in sequence"},
      {R"(["offer","ab",1,2])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["offer"])", "invalid length 0, expected struct variant PairingMessage::Offer with 2 elements"},
      {R"(["sas-confirm"])", "invalid length 0, expected struct variant PairingMessage::SasConfirm with 1 element"},
      {R"(["payload","nsec"])", "invalid length 1, expected struct variant PairingMessage::Payload with 2 elements"},
      {R"(["complete"])", "invalid length 0, expected struct variant PairingMessage::Complete with 1 element"},
      {R"(["abort"])", "invalid length 0, expected struct variant PairingMessage::Abort with 1 element"},
      // a field failure is reported before a surplus element
      {R"(["complete","yes",1])", "invalid type: string \"yes\", expected a boolean"},
      // text after the message comes last
      {R"({"type":"complete","success":true} x)", "trailing characters at line 1 column 36"},
      {R"({"type":"complete","success":true}{})", "trailing characters at line 1 column 35"},
      {R"({"type":"complete","success":"no"} x)", "invalid type: string \"no\", expected a boolean"},
      {R"({"type":"complete"} x)", "missing field `success`"},
  };
  // The table holds the bare texts; the prefix that outcome() puts before a failure is added here.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), "error: " + c.error) << c.text;
}

// {"type":"complete","success":true,"x":[[...]]} with `arrays` nested arrays in "x": the outer
// object is level 1.
std::string nested(int arrays, bool object_levels = false) {
  // Both halves are built in one pass. Appending to the closing half is enough, because all its
  // brackets are the same character and their order cannot matter.
  std::string open, close;
  for (int i = 0; i < arrays; ++i) {
    // An object level takes five characters where an array level takes one, so the two forms reach
    // the same depth at different columns.
    open += object_levels ? "{\"k\":" : "[";
    close += object_levels ? "}" : "]";
  }
  // The innermost array may be empty, but the innermost "k" needs a value. Two object levels give
  // {"k":{"k":0}}.
  if (object_levels) open += "0";
  // The text up to and including "x": is 38 characters long, so the n-th array bracket stands at
  // column 38 + n.
  return R"({"type":"complete","success":true,"x":)" + open + close + "}";
}

TEST(PairingMessageReader, NestsUpTo127Levels) {
  // 126 arrays inside the outer object make 127 levels, the deepest accepted. The limit applies
  // although "x" belongs to no field and its value is ignored.
  EXPECT_EQ(outcome(nested(126)), R"({"type":"complete","success":true})");
  EXPECT_EQ(outcome(nested(126, true)), R"({"type":"complete","success":true})");
  // The array form counts the same way.
  std::string arr = R"(["complete",true,)" + std::string(126, '[') + std::string(126, ']') + "]";
  // The length error proves that the nested value was read to its end: the outer array and the 126
  // inside it are again 127 levels. A depth failure would have given the recursion text instead.
  EXPECT_EQ(outcome(arr), "error: invalid length 2, expected 1 element in sequence");

  // One array more than the accepted case, so its innermost bracket opens level 128.
  const std::string too_deep = nested(127);
  // The error is placed at the bracket that goes too deep, the 127th one, at column 38 + 127 =
  // 165.
  const std::string want = "error: recursion limit exceeded at line 1 column " + std::to_string(38 + 127);
  EXPECT_EQ(outcome(too_deep), want);
  // rfind with position 0 tests for a prefix. The column is left open because object levels are
  // wider, so the sum above does not hold for them.
  EXPECT_EQ(outcome(nested(127, true)).rfind("error: recursion limit exceeded at line 1 column ", 0), 0u);
  // Deep text after the message is never read as a value.
  EXPECT_EQ(outcome(R"({"type":"complete","success":true})" + std::string(500, '[')),
            "error: trailing characters at line 1 column 35");
}

// Reading must undo writing for every variant. The messages are compared as text, so they need no
// equality operator.
TEST(PairingMessageReader, WhatIsWrittenReadsBack) {
  std::vector<PairingMessage> all;
  all.push_back(Offer{"9f", 1});
  all.push_back(SasConfirm{std::string(64, 'a')});
  all.push_back(Payload{PayloadType::Custom, tavrin::SecretString("{\"nsec\":\"nsec1...\",\"x\":\"\\u2028\"}\x01")});
  all.push_back(Complete{true});
  all.push_back(Abort{AbortReason::Timeout});
  for (const auto& m : all) {
    const std::string text = write(m);
    // A failed read also shows up here, as a text starting with "error: ".
    EXPECT_EQ(outcome(text), text);
  }
}

}  // namespace
}  // namespace kavel::pairing
