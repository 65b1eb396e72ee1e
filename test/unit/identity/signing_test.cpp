// Event signing: the request reader's texts, the id serialisation and the signature.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "base/crypto/secp256k1.hpp"
#include "base/encoding/hex.hpp"
#include "base/json/json.hpp"
#include "fixture.hpp"
#include "identity/identity.hpp"
#include "identity/signing.hpp"

namespace identity_test {
namespace {

using namespace tavrin;
using identity::decode_sign_event_request;
using identity::event_id_text;
using identity::SignEventRequest;

// Turns a case's text into a value for the decoder. The texts must be valid JSON, since the
// decoder's errors are the subject and not the parser's; a bad one fails the test and yields a
// default value instead of dereferencing an error.
json::Value parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : json::Value();
}

TEST(SignEventRequestReader, AcceptsObjectsAndArrays) {
  struct Case {
    std::string json;
    std::uint16_t kind;
    // Empty both when the member is absent and when it is null, and distinct from a given 0.
    std::optional<std::uint64_t> created_at;
    // Counts the outer list only: [["a","b","c"],["d"]] is 2 and [[]] is 1.
    std::size_t tags;
  };
  // The array form takes kind, content, tags and created_at by position, and the last may be left
  // out. Members the request does not know, such as "id" or "pubkey", are skipped whatever their
  // type.
  const std::vector<Case> cases = {
      {R"({"kind":1,"content":"x","tags":[]})", 1, std::nullopt, 0},
      {R"({"kind":65535,"content":"","tags":[[]],"created_at":null})", 65535, std::nullopt, 1},
      {R"({"kind":0,"content":"","tags":[],"created_at":0})", 0, 0, 0},
      {R"({"kind":7,"content":"","tags":[["a","b","c"],["d"]],"created_at":18446744073709551615})", 7,
       std::numeric_limits<std::uint64_t>::max(), 2},
      {R"({"id":"ff","pubkey":5,"sig":null,"extra":{"a":[1]},"kind":3,"content":"","tags":[]})", 3, std::nullopt, 0},
      {R"([1,"c",[]])", 1, std::nullopt, 0},
      {R"([1,"c",[],42])", 1, 42, 0},
      {R"([1,"c",[],null])", 1, std::nullopt, 0},
      // Minus zero is the integer 0.
      {R"({"kind":-0,"content":"","tags":[],"created_at":-0})", 0, 0, 0},
      {R"([-0,"c",[],-0])", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = decode_sign_event_request(parse(c.json));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->created_at, c.created_at);
    EXPECT_EQ(r->tags.size(), c.tags);
  }
}

TEST(SignEventRequestReader, RefusesWithTheReadersTexts) {
  // Missing members are reported in the order kind, content, tags, so {"tags":[]} names `kind`.
  // The form of a number counts before its range: 65536 is an integer that does not fit and gives
  // "invalid value", while 0.0 is a floating point number and gives "invalid type" although it is
  // whole. 18446744073709551616 is one more than a u64 holds, so it arrives as a floating point
  // number as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `kind`"},
      {R"({"tags":[]})", "missing field `kind`"},
      {R"({"kind":1,"tags":[]})", "missing field `content`"},
      {R"({"kind":1,"content":""})", "missing field `tags`"},
      {R"({"kind":65536,"content":"","tags":[]})", "invalid value: integer `65536`, expected u16"},
      {R"({"kind":-1,"content":"","tags":[]})", "invalid value: integer `-1`, expected u16"},
      {R"({"kind":1.5,"content":"","tags":[]})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"kind":0.0,"content":"","tags":[]})", "invalid type: floating point `0`, expected u16"},
      {R"({"kind":"1","content":"","tags":[]})", "invalid type: string \"1\", expected u16"},
      {R"({"kind":true,"content":"","tags":[]})", "invalid type: boolean `true`, expected u16"},
      {R"({"kind":1,"content":5,"tags":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":1,"content":"","tags":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"kind":1,"content":"","tags":["x"]})", "invalid type: string \"x\", expected a sequence"},
      {R"({"kind":1,"content":"","tags":[["a",1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"kind":1,"content":"","tags":[],"created_at":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":1e3})", "invalid type: floating point `1000`, expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":"1"})", "invalid type: string \"1\", expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"([1,"c"])", "invalid length 2, expected struct SignEventRequest with 4 elements"},
      {R"([])", "invalid length 0, expected struct SignEventRequest with 4 elements"},
      {R"([1,"c",[],1,2])", "invalid length 5, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct SignEventRequest"},
      {R"(null)", "invalid type: null, expected struct SignEventRequest"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto r = decode_sign_event_request(parse(text));
    ASSERT_FALSE(r.ok());
    // The whole text is compared, so a change of wording in the decoder shows up here.
    EXPECT_EQ(r.error(), error);
  }
}

TEST(EventIdText, WritesTheCompactArrayWithJsonEscapes) {
  // Copied into the text unchanged, so a filler of the right length will do.
  const std::string pk(64, 'a');
  struct Case {
    const char* name;
    std::uint64_t created_at;
    std::uint16_t kind;
    identity::Tags tags;
    std::string content;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"empty tags", 0, 0, {}, "", "[0,\"" + pk + "\",0,0,[],\"\"]"},
      {"one empty tag", 1, 1, {{}}, "x", "[0,\"" + pk + "\",1,1,[[]],\"x\"]"},
      {"largest time and kind", std::numeric_limits<std::uint64_t>::max(), 65535, {{"e", "1"}, {"p"}}, "",
       "[0,\"" + pk + "\",18446744073709551615,65535,[[\"e\",\"1\"],[\"p\"]],\"\"]"},
      {"named escapes", 5, 1, {}, "\"\\\b\t\n\f\r", "[0,\"" + pk + "\",5,1,[],\"\\\"\\\\\\b\\t\\n\\f\\r\"]"},
      {"other controls", 5, 1, {{std::string("\x00\x1b", 2)}}, std::string("\x01\x1f", 2),
       "[0,\"" + pk + "\",5,1,[[\"\\u0000\\u001b\"]],\"\\u0001\\u001f\"]"},
      {"left as they are", 5, 1, {}, "/\x7f\u00e9\u2028\U0001F600", "[0,\"" + pk + "\",5,1,[],\"/\x7f\u00e9\u2028\U0001F600\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(event_id_text(pk, c.created_at, c.kind, c.tags, c.content), c.expect);
  }
}

using Signing = IdentityDirTest;

TEST_F(Signing, SignsWithTheStoredIdentityDeterministically) {
  // A stored secret with a known public key, so the expected pubkey is a constant.
  write_identity("{\"secret_key_hex\": \"" + kSecret3 + "\", \"public_key_hex\": \"\"}");
  SignEventRequest req;
  req.kind = 1;
  req.content = "hello \"world\"\n\u2028";
  req.tags = {{"e", std::string(300, 'f')}, {}};
  // With a fixed time both signings below cover the same data; with the clock, the id could change
  // between them.
  req.created_at = 1700000000;

  auto a = identity::sign_event(data_dir_, req);
  ASSERT_TRUE(a.ok()) << a.error();
  // An equal signature, and not just an equal id, rules out fresh randomness in each signing.
  auto b = identity::sign_event(data_dir_, req);
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(a->id, b->id);
  EXPECT_EQ(a->sig, b->sig);
  EXPECT_EQ(a->pubkey, kPublic3);
  EXPECT_EQ(a->created_at, 1700000000u);

  // Recomputes the hash from the returned fields, so the id is tied to what the caller receives
  // and not only to what was requested.
  const auto digest = crypto::sha256(event_id_text(a->pubkey, a->created_at, a->kind, a->tags, a->content));
  EXPECT_EQ(a->id, encoding::hex_encode(digest));
  // Verification works on raw bytes: the 64-byte signature, the 32-byte public key and the digest,
  // so the hex texts are decoded first.
  std::array<std::uint8_t, 64> sig{};
  std::array<std::uint8_t, 32> pk{};
  ASSERT_TRUE(encoding::hex_decode_into(a->sig, sig).ok());
  ASSERT_TRUE(encoding::hex_decode_into(a->pubkey, pk).ok());
  EXPECT_TRUE(crypto::schnorr_verify(pk, digest, sig));

  // The result object keeps its key order.
  EXPECT_EQ(json::dump(a->to_json()),
            "{\"id\":\"" + a->id + "\",\"pubkey\":\"" + kPublic3 +
                "\",\"created_at\":1700000000,\"kind\":1,\"tags\":[[\"e\",\"" + std::string(300, 'f') +
                "\"],[]],\"content\":\"hello \\\"world\\\"\\n\u2028\",\"sig\":\"" + a->sig + "\"}");

  // Another time gives another id; time 0 is used as given.
  req.created_at = 0;
  auto c = identity::sign_event(data_dir_, req);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->created_at, 0u);
  EXPECT_NE(c->id, a->id);
}

TEST_F(Signing, UsesTheCurrentTimeWithoutCreatedAt) {
  SignEventRequest req;
  req.kind = 1;
  // The clock is read on both sides of the call, and the event's time must lie between the two.
  // Comparing with a single reading would fail whenever a second ticks over in between.
  const std::uint64_t before = identity::unix_now();
  auto r = identity::sign_event(data_dir_, req);
  const std::uint64_t after = identity::unix_now();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_GE(r->created_at, before);
  EXPECT_LE(r->created_at, after);
  // The first signing created the identity; its key is the one loaded later.
  auto loaded = identity::load_or_create_identity(data_dir_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded->created);
  EXPECT_EQ(r->pubkey, loaded->public_key_hex);
}

TEST_F(Signing, PassesTheLoadErrorOnAndSignsNothing) {
  // The text has the right length and valid digits, so the load gets past decoding and fails at
  // the key itself.
  write_identity("{\"secret_key_hex\": \"" + std::string(64, '0') + "\", \"public_key_hex\": \"\"}");
  auto r = identity::sign_event(data_dir_, SignEventRequest{});
  ASSERT_FALSE(r.ok());
  // The load's text arrives unchanged, with no prefix added by the signing.
  EXPECT_EQ(r.error(), "invalid secret: crypto error");
}

}  // namespace
}  // namespace identity_test
