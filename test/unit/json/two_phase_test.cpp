// A message with its tag anywhere, read in two phases: the outer value from text with
// positions (tag checked, other members stored), then the variant's fields from the stored
// values without positions, then the end of the text (read_tagged + Tagged::fields). The message
// here is a small fixture, not the production message reader.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "base/json/json.hpp"

namespace json = tavrin::json;

namespace {

// Without a `version` in the message the result is 1, which the record below states again as the
// default of the field.
struct Offer {
  std::string session_id;
  std::uint32_t version = 1;
};
struct Complete {
  bool success = false;
};
using Message = std::variant<Offer, Complete>;

// The position in this list is the number that read_tagged returns as `tag`, and read_message
// compares it with 0 and 3. Reordering the list would pick the wrong record, and would also change
// the "expected one of" text.
constexpr std::string_view kTags[] = {"offer", "sas-confirm", "payload", "complete", "abort"};

// Built on first use and then shared. The order of the fields matters: it is the order in which
// the array form supplies them after the tag. The first string is the name that appears in the
// failure about too few elements.
const auto& offer_record() {
  static const auto r = json::record<Offer>("struct variant PairingMessage::Offer",
                                            json::field("session_id", &Offer::session_id),
                                            json::field_or("version", &Offer::version, 1u));
  return r;
}
const auto& complete_record() {
  static const auto r =
      json::record<Complete>("struct variant PairingMessage::Complete", json::field("success", &Complete::success));
  return r;
}

// Failures surface in a fixed order: first syntax and tag, then the fields of the chosen variant,
// then whatever follows the message.
tavrin::Result<Message> read_message(std::string_view text) {
  json::TextReader r(text);
  // This takes the whole outer value, since the tag may come last. A missing tag is therefore
  // noticed only at the closing bracket: column 18 for `{"session_id":"a"}`.
  auto head = json::read_tagged(r, "type", kTags, "internally tagged enum PairingMessage");
  if (!head) return tavrin::err(head.failure().text());
  // Generic because the two records yield different types; both are wrapped into Message here so
  // that the branches below agree on one result type.
  auto phase2 = [&](const auto& rec) -> tavrin::Result<Message> {
    auto out = head->fields(rec);
    if (!out) return tavrin::err(out.failure().text());
    return Message(std::move(*out));
  };
  // The other listed tags are valid to read_tagged but have no record here, so they end in a
  // failure of their own.
  tavrin::Result<Message> msg = head->tag == 0   ? phase2(offer_record())
                                : head->tag == 3 ? phase2(complete_record())
                                                 : tavrin::Result<Message>(tavrin::err("not in this fixture"));
  // Must come before the check for the end of the text, so that a wrong field is reported ahead of
  // trailing characters.
  if (!msg.ok()) return msg;
  if (auto end = r.end(); !end) return tavrin::err(end.failure().text());
  return msg;
}

std::string error_of(std::string_view text) {
  auto m = read_message(text);
  return m.ok() ? "<ok>" : m.error();
}

TEST(JsonTwoPhase, TagAnywhereAndDefaults) {
  // The tag comes last, so `session_id` and the unknown nested `x` have to be kept until the
  // variant is known.
  auto last = read_message(R"({"session_id":"ab","x":{"y":[1,{}]},"type":"offer"})");
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(std::get<Offer>(*last).session_id, "ab");
  EXPECT_EQ(std::get<Offer>(*last).version, 1u);
  // The largest u32 is still accepted; the failure table below has the next number up. An empty
  // `session_id` counts as present.
  auto max = read_message(R"({"type":"offer","session_id":"","version":4294967295})");
  ASSERT_TRUE(max.ok()) << max.error();
  EXPECT_EQ(std::get<Offer>(*max).version, 4294967295u);
  // Members of other variants are ignored.
  auto other = read_message(R"({"type":"complete","session_id":5,"success":true})");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(std::get<Complete>(*other).success);
  // The array form has the tag first and then the fields in record order, without names.
  auto arr = read_message(R"(["complete",true])");
  ASSERT_TRUE(arr.ok()) << arr.error();
  // A field with a default may be left off the end of the array, so one element after the tag is
  // enough for an offer.
  auto short_offer = read_message(R"(["offer","ab"])");
  ASSERT_TRUE(short_offer.ok());
  EXPECT_EQ(std::get<Offer>(*short_offer).version, 1u);
}

TEST(JsonTwoPhase, FailureTextsAndPositions) {
  // These 38 bytes open one level themselves. With 126 arrays the depth is 127, which is allowed;
  // the 127th array would be level 128 and is refused at column 38 + 127 = 165.
  std::string prefix = R"({"type":"complete","success":true,"x":)";
  // Whether a text ends in a position tells which phase failed. A repeated `type` is found while
  // reading the text and has a column, while a repeated `session_id` is found among the stored
  // values and has none. Lengths of the array form leave out the tag, so `["offer","a",1,2]` has
  // length 3.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"type":"offer","type":"offer"})", "duplicate field `type` at line 1 column 22"},
      {R"({"type":"offer","session_id":"a","session_id":"b"})", "duplicate field `session_id`"},
      {R"({"session_id":"a"})", "missing field `type` at line 1 column 18"},
      {R"({"type":"Offer"})",
       "unknown variant `Offer`, expected one of `offer`, `sas-confirm`, `payload`, `complete`, `abort` at line 1 column 15"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"type":"offer"})", "missing field `session_id`"},
      {R"({"type":"offer","session_id":"a","version":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"offer","session_id":"a","version":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"offer","session_id":"a","version":1.0})", "invalid type: floating point `1`, expected u32"},
      {R"({"type":"offer","session_id":"a","version":-0})", "invalid type: floating point `-0`, expected u32"},
      {R"({"type":"offer","session_id":"a","version":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"type":"complete","success":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"(["complete",true,1])", "invalid length 2, expected 1 element in sequence"},
      {R"(["offer","a",1,2])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["offer"])", "invalid length 0, expected struct variant PairingMessage::Offer with 2 elements"},
      {R"([])", "missing field `type` at line 1 column 2"},
      {R"("offer")", "invalid type: string \"offer\", expected internally tagged enum PairingMessage at line 1 column 7"},
      {R"(null)", "invalid type: null, expected internally tagged enum PairingMessage at line 1 column 4"},
      {R"({"type":"complete","success":true} x)", "trailing characters at line 1 column 36"},
      // A field failure wins over what follows the message.
      {R"({"type":"complete","success":1} x)", "invalid type: integer `1`, expected a boolean"},
      {prefix + std::string(126, '[') + std::string(126, ']') + "}", "<ok>"},
      {prefix + std::string(127, '[') + std::string(127, ']') + "}",
       "recursion limit exceeded at line 1 column " + std::to_string(prefix.size() + 127)},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

}  // namespace
