// Typed decoding: records from text (with positions) and from values (without), field rules,
// integer ranges, sequences, maps, enumerations.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.hpp"

namespace json = tavrin::json;

namespace {

// A two-string record read from a file.
struct Stored {
  std::string secret;
  std::string pub;
  // The return type is deduced because the descriptor's type depends on the fields it is built
  // from. The descriptor is a function-local static, so it is built once on first use and the
  // returned reference stays valid afterwards.
  static const auto& json_record() {
    // The first argument is the text that error messages print after "expected", so the tests see
    // "struct StoredIdentity" and not the C++ name. The order of the fields also matters: in the
    // array form, element 0 goes to secret and element 1 to pub.
    static const auto r = json::record<Stored>("struct StoredIdentity", json::field("secret_key_hex", &Stored::secret),
                                               json::field("public_key_hex", &Stored::pub));
    return r;
  }
};

// A request record read from a command argument.
struct Request {
  std::uint16_t kind = 0;
  std::string content;
  std::vector<std::vector<std::string>> tags;
  // An empty optional stands for both an absent member and an explicit null, so after decoding the
  // two can't be told apart.
  std::optional<std::uint64_t> created_at;
  static const auto& json_record() {
    // All four fields count towards the "4 elements" in length errors, the defaulted one included.
    // created_at uses field_or_default, which lets an array stop after three elements; kind,
    // content and tags must be present in either form.
    static const auto r = json::record<Request>(
        "struct SignEventRequest", json::field("kind", &Request::kind), json::field("content", &Request::content),
        json::field("tags", &Request::tags), json::field_or_default("created_at", &Request::created_at));
    return r;
  }
};

// Optional members, maps and defaults.
struct Http {
  std::string method;
  std::string url;
  // A vector of pairs reads a JSON object while keeping its member order and any repeated names,
  // which a std::map would lose.
  std::vector<std::pair<std::string, std::string>> headers;
  // This optional is declared with plain field, unlike created_at in Request. It may be left out
  // of an object, but the array form still needs an element in its place.
  std::optional<std::string> body;
  bool binary = false;
  static const auto& json_record() {
    static const auto r = json::record<Http>(
        "struct HostHttpRequest", json::field("method", &Http::method), json::field("url", &Http::url),
        json::field_or_default("headers", &Http::headers), json::field("body", &Http::body),
        json::field_or_default("binaryResponse", &Http::binary));
    return r;
  }
};

template <class T>
std::string text_error(std::string_view text) {
  // Decodes straight from the text, so a failure can carry the line and column reached.
  auto r = json::decode_text<T>(text);
  // A decode that unexpectedly succeeds yields a marker that matches no expected message, so the
  // comparison fails visibly instead of reading an error that does not exist.
  if (r.ok()) return "<ok>";
  return r.error();
}

template <class T>
std::string value_error(std::string_view text) {
  // Parsing comes first as a separate step, so the decoder sees only a finished Value and has no
  // position to report. A text that does not parse gets its own marker, which keeps a mistake in
  // the test data from passing for a decoding error.
  auto v = json::parse(text);
  if (!v.ok()) return "<bad fixture: " + v.error() + ">";
  auto r = json::decode_value<T>(*v);
  if (r.ok()) return "<ok>";
  return r.error();
}

// One input text and the exact message expected for it. Both are compared or printed in full, so
// any change of wording or column shows up here.
struct Case {
  const char* text;
  const char* error;
};

// Columns count from 1 and name the last character consumed. In the first case the name ends at
// column 17, the colon is 18, the value takes 19 to 21 and the closing brace is 22, where the
// missing field is noticed. Scalars are reported after they are read, but arrays and objects
// before their opening bracket is consumed: a string member holding 5 fails at column 19, one
// holding [1] at column 18, the colon.
TEST(JsonDecodeText, RecordFailuresCarryThePositionReached) {
  const Case cases[] = {
      {R"({"secret_key_hex":"a"})", "missing field `public_key_hex` at line 1 column 22"},
      {R"({})", "missing field `secret_key_hex` at line 1 column 2"},
      {R"({"public_key_hex":"b"})", "missing field `secret_key_hex` at line 1 column 22"},
      // Reported after the second name, before its value is read (the value is even broken here).
      {R"({"secret_key_hex":"a","secret_key_hex":tru)", "duplicate field `secret_key_hex` at line 1 column 38"},
      {R"({"secret_key_hex":"a","secret_key_hex" :"b"})", "duplicate field `secret_key_hex` at line 1 column 39"},
      {R"(["a"])", "invalid length 1, expected struct StoredIdentity with 2 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct StoredIdentity with 2 elements at line 1 column 2"},
      {R"(["a","b","c"])", "trailing characters at line 1 column 10"},
      {R"(["a","b",])", "trailing comma at line 1 column 10"},
      {R"(5)", "invalid type: integer `5`, expected struct StoredIdentity at line 1 column 1"},
      {R"("x")", "invalid type: string \"x\", expected struct StoredIdentity at line 1 column 3"},
      {R"(null)", "invalid type: null, expected struct StoredIdentity at line 1 column 4"},
      {R"(-1.5)", "invalid type: floating point `-1.5`, expected struct StoredIdentity at line 1 column 4"},
      {R"({"secret_key_hex":5})", "invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"({"secret_key_hex":[1]})", "invalid type: sequence, expected a string at line 1 column 18"},
      {R"({"secret_key_hex":{}})", "invalid type: map, expected a string at line 1 column 18"},
      {R"({"secret_key_hex":true})", "invalid type: boolean `true`, expected a string at line 1 column 22"},
      {R"([{"a":1},"b"])", "invalid type: map, expected a string at line 1 column 1"},
      {R"({"secret_key_hex":"a","public_key_hex":"b"} x)", "trailing characters at line 1 column 45"},
      {R"({"secret_key_hex":"a","public_key_hex":"b")", "EOF while parsing an object at line 1 column 42"},
      // A syntax fault inside a skipped member is still a fault.
      {R"({"x":[1,],"secret_key_hex":"a","public_key_hex":"b"})", "expected value at line 1 column 9"},
      {R"({"x":{"a" 1},"secret_key_hex":"a","public_key_hex":"b"})", "expected `:` at line 1 column 11"},
      {R"({"x":"\q","secret_key_hex":"a","public_key_hex":"b"})", "invalid escape at line 1 column 8"},
      {R"({"x":01,"secret_key_hex":"a","public_key_hex":"b"})", "invalid number at line 1 column 7"},
      {R"({"x":[1 2],"secret_key_hex":"a","public_key_hex":"b"})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":[[{},"secret_key_hex":"a"})", "expected `,` or `]` at line 1 column 27"},
      {R"({"x":[[)", "EOF while parsing a list at line 1 column 7"},
      {"{\n  \"secret_key_hex\": \"a\"\n}", "missing field `public_key_hex` at line 3 column 1"},
  };
  // The left side is a std::string, so the comparison is by content and not by pointer. The input
  // is streamed to show which row failed.
  for (const auto& c : cases) EXPECT_EQ(text_error<Stored>(c.text), c.error) << c.text;
}

TEST(JsonDecodeText, RecordsReadFromObjectsOrArrays) {
  // The members come in the opposite order to the descriptor, with an unnamed nested one in front
  // and blank lines after the end; none of this may affect the result. The secret keeps its
  // leading space and its decoded newline, which shows that strings are not trimmed.
  auto a = json::decode_text<Stored>("{\n  \"comment\": {\"deep\": [1, {\"x\": null}]},\n"
                                     "  \"public_key_hex\": \"P\",\n  \"secret_key_hex\": \" S\\n\"\n}\n\n\t ");
  // The fatal form of the check is needed here, because the lines below dereference the result.
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->secret, " S\n");
  EXPECT_EQ(a->pub, "P");
  // The array form carries no names, so only position decides which member each string fills.
  auto b = json::decode_text<Stored>(R"(["S", "P"])");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->secret, "S");
  EXPECT_EQ(b->pub, "P");
}

TEST(JsonDecodeText, SkippedMembersAreCheckedForSyntaxOnly) {
  // Values the record does not name are passed over whatever they hold: no range check, no
  // surrogate pairing, no nesting limit.
  std::string deep = std::string(300, '[') + std::string(300, ']');
  auto r = json::decode_text<Stored>(R"({"big":1e400,"half":"\ud800","deep":)" + deep +
                                     R"(,"secret_key_hex":"S","obj":{"a":[{"b":null}],"c":-0.5e-3},"public_key_hex":"P"})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->secret, "S");
  EXPECT_EQ(r->pub, "P");
  // A named member is read strictly.
  EXPECT_EQ(text_error<Stored>(R"({"secret_key_hex":"\ud800","public_key_hex":"P"})"),
            "unexpected end of hex escape at line 1 column 26");
}

// For `{"kind":65536`, the colon is column 8 and the digits take 9 to 13, so the range error says
// 13. An integer outside the range is an "invalid value", while a number written with a fraction
// or exponent is an "invalid type", even when it is whole: 1e3 is refused as floating point
// `1000`.
TEST(JsonDecodeText, FieldValueFailuresPointAfterTheValue) {
  const Case cases[] = {
      {R"({"kind":65536,"content":"","tags":[]})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
      {R"({"kind":-1,"content":"","tags":[]})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"kind":1.5,"content":"","tags":[]})", "invalid type: floating point `1.5`, expected u16 at line 1 column 11"},
      {R"({"kind":"1","content":"","tags":[]})", "invalid type: string \"1\", expected u16 at line 1 column 11"},
      {R"({"kind":1,"content":"","tags":[[1]]})", "invalid type: integer `1`, expected a string at line 1 column 33"},
      {R"({"kind":1,"content":"","tags":{}})", "invalid type: map, expected a sequence at line 1 column 30"},
      {R"({"kind":1,"content":"","tags":[],"created_at":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 48"},
      {R"({"kind":1,"content":"","tags":[],"created_at":1e3})",
       "invalid type: floating point `1000`, expected u64 at line 1 column 49"},
      {R"({"kind":1,"content":"","tags":[],"created_at":nul})", "expected ident at line 1 column 50"},
      {R"([1,"",[],null,5])", "trailing characters at line 1 column 15"},
      {R"([1,""])", "invalid length 2, expected struct SignEventRequest with 4 elements at line 1 column 6"},
  };
  // From text, a fifth array element is met as unread input after the fourth, hence "trailing
  // characters" at its column. The same array decoded from a Value gives a length error instead.
  for (const auto& c : cases) EXPECT_EQ(text_error<Request>(c.text), c.error) << c.text;
}

// These are mostly the failures of the text test without the position suffix. The array with too
// many elements differs in wording as well, since a Value knows its full length of 5.
// 18446744073709551616 is one more than the largest u64, so it is already held as a float and is
// refused by type, not by range.
TEST(JsonDecodeValue, CommandArgumentFailuresHaveNoPosition) {
  const Case cases[] = {
      {R"({"kind":65536,"content":"","tags":[]})", "invalid value: integer `65536`, expected u16"},
      {R"({"kind":-1,"content":"","tags":[]})", "invalid value: integer `-1`, expected u16"},
      {R"({"kind":1.5,"content":"","tags":[]})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"kind":"1","content":"","tags":[]})", "invalid type: string \"1\", expected u16"},
      {R"({"tags":[]})", "missing field `kind`"},
      {R"({"kind":1,"tags":[]})", "missing field `content`"},
      {R"({"kind":1,"content":""})", "missing field `tags`"},
      {R"({"kind":1,"content":"","tags":[["a"],"b"]})", "invalid type: string \"b\", expected a sequence"},
      {R"({"kind":1,"content":"","tags":[],"created_at":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"kind":1,"content":"","tags":[],"created_at":"1"})", "invalid type: string \"1\", expected u64"},
      {R"([1,""])", "invalid length 2, expected struct SignEventRequest with 4 elements"},
      {R"([1,"",[],null,5])", "invalid length 5, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct SignEventRequest"},
      {R"(true)", "invalid type: boolean `true`, expected struct SignEventRequest"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Request>(c.text), c.error) << c.text;
}

TEST(JsonDecodeValue, OptionalDefaultedAndIgnoredMembers) {
  // The parse result is dereferenced directly, so texts passed to this helper must be valid JSON.
  auto parse = [](std::string_view t) { return json::decode_value<Request>(*json::parse(t)); };
  auto absent = parse(R"({"kind":65535,"content":"c","tags":[[],["e","x"]],"id":"zz","sig":{}})");
  ASSERT_TRUE(absent.ok()) << absent.error();
  // 65535 is the largest u16; the failure tables cover 65536, the first value past it.
  EXPECT_EQ(absent->kind, 65535);
  EXPECT_FALSE(absent->created_at.has_value());
  // An empty inner list is kept as an element of its own, not dropped.
  EXPECT_EQ(absent->tags, (std::vector<std::vector<std::string>>{{}, {"e", "x"}}));
  auto null = parse(R"({"kind":1,"content":"","tags":[],"created_at":null})");
  ASSERT_TRUE(null.ok());
  EXPECT_FALSE(null->created_at.has_value());
  // The largest u64 does not fit a signed 64-bit integer or convert exactly to a double, so this
  // passes only if the number stays an unsigned integer all the way through.
  auto max = parse(R"({"kind":1,"content":"","tags":[],"created_at":18446744073709551615})");
  ASSERT_TRUE(max.ok());
  EXPECT_EQ(max->created_at, UINT64_MAX);
  // Three elements are enough because the fourth field has a default.
  auto three = parse(R"([1,"",[]])");
  ASSERT_TRUE(three.ok());
  EXPECT_FALSE(three->created_at.has_value());
  auto four = parse(R"([1,"",[],0])");
  ASSERT_TRUE(four.ok());
  // Zero must give a filled optional holding 0, distinct from the empty one that null or absence
  // gives.
  EXPECT_EQ(four->created_at, 0u);
  // A Value made in code with a non-negative signed integer is an ordinary integer.
  json::Value made = {{"kind", 7}, {"content", "x"}, {"tags", json::Value::array()}, {"created_at", 5}};
  // The braces above form an object because each inner list is a pair starting with a string. Its
  // integers come from int literals and so are stored as signed, yet they must still decode into
  // the unsigned members.
  auto from_code = json::decode_value<Request>(made);
  ASSERT_TRUE(from_code.ok()) << from_code.error();
  EXPECT_EQ(from_code->created_at, 5u);
}

TEST(JsonDecodeValue, MapsOptionalsAndTheArrayFormOfARecord) {
  auto obj = json::decode_value<Http>(*json::parse(R"({"url":"u","method":"GET","headers":{"b":"1","a":"2"}})"));
  ASSERT_TRUE(obj.ok()) << obj.error();
  // The input has b before a, and the result must too. Sorting the members anywhere between
  // parsing and decoding would break this.
  EXPECT_EQ(obj->headers, (std::vector<std::pair<std::string, std::string>>{{"b", "1"}, {"a", "2"}}));
  EXPECT_FALSE(obj->body.has_value());  // an optional member may be left out
  EXPECT_FALSE(obj->binary);
  // Elements follow the descriptor order: method, url, headers, body, binary. The empty object
  // still fills the headers position.
  auto arr = json::decode_value<Http>(*json::parse(R"(["POST","u",{},"x",true])"));
  ASSERT_TRUE(arr.ok()) << arr.error();
  EXPECT_EQ(arr->body, "x");
  EXPECT_TRUE(arr->binary);
  // In the array form an optional element without a default is still needed.
  EXPECT_EQ(value_error<Http>(R"(["POST","u",{}])"), "invalid length 3, expected struct HostHttpRequest with 5 elements");
  // An empty array is not taken as an empty map, although both hold nothing.
  EXPECT_EQ(value_error<Http>(R"({"method":"GET","url":"u","headers":[]})"), "invalid type: sequence, expected a map");
  EXPECT_EQ(value_error<Http>(R"({"method":"GET","url":"u","headers":{"a":1}})"),
            "invalid type: integer `1`, expected a string");
  // A non-null value of the wrong type is an error even for an optional member, and the message
  // names the inner type only.
  EXPECT_EQ(value_error<Http>(R"({"method":"GET","url":"u","body":5})"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(value_error<Http>(R"({"method":"GET","url":"u","binaryResponse":"true"})"),
            "invalid type: string \"true\", expected a boolean");
  // The same record from text.
  EXPECT_EQ(text_error<Http>(R"({"method":"GET","url":"u","headers":{"a":1}})"),
            "invalid type: integer `1`, expected a string at line 1 column 42");
  // Unlike a repeated record field, which is an error, a repeated key inside a map member is
  // accepted.
  auto text = json::decode_text<Http>(R"({"method":"GET","url":"u","headers":{"a":"1","a":"2"},"body":null})");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text->headers.size(), 2u);  // the ordered form keeps repeats; std::map keeps the last
  auto m = json::decode_text<std::map<std::string, std::string>>(R"({"a":"1","a":"2"})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->at("a"), "2");
}

TEST(JsonDecode, ScalarArgumentsFromValues) {
  EXPECT_EQ(json::decode_value<std::string>(json::Value(5)).error(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(json::decode_value<std::string>(json::Value(nullptr)).error(), "invalid type: null, expected a string");
  EXPECT_EQ(*json::decode_value<std::string>(json::Value("x")), "x");
  // The same null that a plain string refuses becomes an empty optional here, so only the
  // requested type decides.
  EXPECT_FALSE(json::decode_value<std::optional<std::string>>(json::Value(nullptr))->has_value());
  EXPECT_EQ(json::decode_value<std::optional<std::string>>(json::Value(true)).error(),
            "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(json::decode_value<std::optional<std::string>>(json::Value("t"))->value(), "t");
}

TEST(JsonDecode, IntegerRangesAndExpectations) {
  // Each string holds what one target type should give: the decoded number in decimal or the full
  // error message.
  struct IntCase {
    const char* text;
    std::string u8, u16, u32, u64, i64;
  };
  // The tag argument is there only for its type, which selects the decoder; its value is not used.
  auto run = [](auto tag, const char* text) -> std::string {
    using T = decltype(tag);
    auto r = json::decode_value<T>(*json::parse(text));
    // std::to_string has no overload for the small unsigned types, so they are promoted to int and
    // print as digits, never as characters.
    return r.ok() ? std::to_string(*r) : r.error();
  };
  // The rows sit on the edges of the types: 255 and 256 for u8, 4294967295 and 4294967296 for u32,
  // and the largest u64, which i64 must refuse. An integer that does not fit is an "invalid
  // value". The texts `-0`, `1.0` and the number one below the smallest i64 count as floating
  // point, so they fail by type for all five targets, even where the number is whole.
  const IntCase cases[] = {
      {"255", "255", "255", "255", "255", "255"},
      {"256", "invalid value: integer `256`, expected u8", "256", "256", "256", "256"},
      {"4294967295", "invalid value: integer `4294967295`, expected u8", "invalid value: integer `4294967295`, expected u16",
       "4294967295", "4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u8", "invalid value: integer `4294967296`, expected u16",
       "invalid value: integer `4294967296`, expected u32", "4294967296", "4294967296"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u8",
       "invalid value: integer `18446744073709551615`, expected u16",
       "invalid value: integer `18446744073709551615`, expected u32", "18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {"-1", "invalid value: integer `-1`, expected u8", "invalid value: integer `-1`, expected u16",
       "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u64", "-1"},
      {"-0", "invalid type: floating point `-0`, expected u8", "invalid type: floating point `-0`, expected u16",
       "invalid type: floating point `-0`, expected u32", "invalid type: floating point `-0`, expected u64",
       "invalid type: floating point `-0`, expected i64"},
      {"1.0", "invalid type: floating point `1`, expected u8", "invalid type: floating point `1`, expected u16",
       "invalid type: floating point `1`, expected u32", "invalid type: floating point `1`, expected u64",
       "invalid type: floating point `1`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e18`, expected u8",
       "invalid type: floating point `-9.223372036854776e18`, expected u16",
       "invalid type: floating point `-9.223372036854776e18`, expected u32",
       "invalid type: floating point `-9.223372036854776e18`, expected u64",
       "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {"[1]", "invalid type: sequence, expected u8", "invalid type: sequence, expected u16",
       "invalid type: sequence, expected u32", "invalid type: sequence, expected u64",
       "invalid type: sequence, expected i64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::uint8_t{}, c.text), c.u8) << c.text;
    EXPECT_EQ(run(std::uint16_t{}, c.text), c.u16) << c.text;
    EXPECT_EQ(run(std::uint32_t{}, c.text), c.u32) << c.text;
    EXPECT_EQ(run(std::uint64_t{}, c.text), c.u64) << c.text;
    EXPECT_EQ(run(std::int64_t{}, c.text), c.i64) << c.text;
  }
  // From text, the same texts with the position after the number.
  EXPECT_EQ(json::decode_text<std::uint32_t>("  4294967296 ").error(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 12");
  // The smallest i64 is still an integer; the table above shows that one less becomes a float.
  EXPECT_EQ(json::decode_text<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
  // The rule is one-sided: a double accepts integer text, while the integer types refuse floating
  // point text.
  EXPECT_EQ(*json::decode_text<double>("-3"), -3.0);
  EXPECT_EQ(json::decode_text<double>("\"3\"").error(), "invalid type: string \"3\", expected f64 at line 1 column 3");
}

TEST(JsonDecode, EnumerationsByName) {
  constexpr std::string_view kNames[] = {"nsec", "bunker", "connect", "custom"};
  // On success this returns the position in kNames as text. The optional index is the fallback for
  // a name that is not in the list; without it such a name is an error.
  auto unit = [&](const char* text, std::optional<std::size_t> other = std::nullopt) -> std::string {
    auto r = json::unit_variant_from_value(*json::parse(text), kNames, other);
    return r.ok() ? std::to_string(*r) : r.failure().text();
  };
  EXPECT_EQ(unit(R"("custom")"), "3");
  // A variant may also be written as an object with a single key, whose value must be empty: null
  // and, in the next case, an empty object both pass.
  EXPECT_EQ(unit(R"({"bunker":null})"), "1");
  EXPECT_EQ(unit(R"({"bunker":{}})"), "1");
  EXPECT_EQ(unit(R"("Custom")"), "unknown variant `Custom`, expected one of `nsec`, `bunker`, `connect`, `custom`");
  EXPECT_EQ(unit(R"("x")", 3), "3");
  // The fallback settles the name but not the payload. Here x maps to 3 and the 1 is then refused,
  // whereas without a fallback the name itself is what fails.
  EXPECT_EQ(unit(R"({"x":1})", 3), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(unit(R"({"x":1})"), "unknown variant `x`, expected one of `nsec`, `bunker`, `connect`, `custom`");
  // No keys and two keys give the same message, since exactly one key is needed to name the
  // variant.
  EXPECT_EQ(unit(R"({})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(unit(R"({"nsec":null,"bunker":null})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(unit(R"(5)"), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(unit(R"([])"), "invalid type: sequence, expected string or map");

  constexpr std::string_view kTwo[] = {"a", "b"};
  constexpr std::string_view kOne[] = {"a"};
  // The wording depends on how many names there are: "one of" with a comma list for the four
  // above, "or" for two, the bare name for one, and a sentence of its own for none.
  EXPECT_EQ(json::unknown_variant("z", kTwo).text(), "unknown variant `z`, expected `a` or `b`");
  EXPECT_EQ(json::unknown_variant("z", kOne).text(), "unknown variant `z`, expected `a`");
  EXPECT_EQ(json::unknown_variant("z", {}).text(), "unknown variant `z`, there are no variants");

  // Two blanks and the nine characters of the quoted name end at column 11; the blank after it is
  // not counted.
  json::TextReader r(R"(  "bunkers" )");
  EXPECT_EQ(r.read_variant(kNames).failure().text(),
            "unknown variant `bunkers`, expected one of `nsec`, `bunker`, `connect`, `custom` at line 1 column 11");
  json::TextReader n("7");
  EXPECT_EQ(n.read_variant(kNames).failure().text(), "invalid type: integer `7`, expected variant identifier at line 1 column 1");
}

TEST(JsonDecode, SequencesFromText) {
  EXPECT_EQ(*json::decode_text<std::vector<std::string>>(R"([ "a" , "b" ])"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(json::decode_text<std::vector<std::string>>(R"(["a",])").error(), "trailing comma at line 1 column 6");
  // The type is refused before the opening brace is consumed, so the column is 0.
  EXPECT_EQ(json::decode_text<std::vector<std::string>>(R"({"a":1})").error(),
            "invalid type: map, expected a sequence at line 1 column 0");
  // An element's range error points at the last digit of that element: 300 takes columns 4 to 6.
  EXPECT_EQ(json::decode_text<std::vector<std::uint8_t>>("[1,300]").error(),
            "invalid value: integer `300`, expected u8 at line 1 column 6");
}

}  // namespace
