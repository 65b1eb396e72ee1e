// Strict whole-text reading: syntax failures with their positions, number classification,
// strings, nesting limit, repeated names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/json.hpp"

namespace json = tavrin::json;

namespace {

// Gives the failure text of a strict read. Text that is accepted comes back as its value inside
// `<ok: ...>`, so an unwanted success shows in the comparison with what was read.
std::string parse_error(std::string_view text) {
  auto r = json::parse(text);
  if (r.ok()) return "<ok: " + json::dump(*r) + ">";
  return r.error();
}

// `text` and `error` own their characters because one case builds its input at run time, from 400
// nines between brackets.
struct SyntaxCase {
  const char* name;
  std::string text;
  std::string error;
};

// Columns count bytes from 1 and name the last byte taken. In `1 2` the second value stands at
// column 3, while `tru` ends after three bytes and reports column 3 as well. Empty input has read
// nothing, hence column 0. A line feed starts the next line at column 0, which is where the raw
// line feed inside a string is reported.
TEST(JsonParse, SyntaxFailuresNameTheFaultAndWhereReadingStopped) {
  const SyntaxCase cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"only blanks", "   ", "EOF while parsing a value at line 1 column 3"},
      {"trailing text", "[1] x", "trailing characters at line 1 column 5"},
      {"second value", "1 2", "trailing characters at line 1 column 3"},
      {"trailing comma in array", "[1,]", "trailing comma at line 1 column 4"},
      {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"missing object comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
      {"leading comma", "{,}", "key must be a string at line 1 column 2"},
      {"unterminated array", "[", "EOF while parsing a list at line 1 column 1"},
      {"unterminated object", "{", "EOF while parsing an object at line 1 column 1"},
      {"value missing", "{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"object cut after value", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"object cut after key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"array cut after comma", "[1,", "EOF while parsing a value at line 1 column 3"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"minus alone", "-", "EOF while parsing a value at line 1 column 1"},
      {"minus letter", "-x", "invalid number at line 1 column 2"},
      {"no fraction digits", "1.", "EOF while parsing a value at line 1 column 2"},
      {"fraction letter", "1.e5", "invalid number at line 1 column 3"},
      {"no exponent digits", "1e", "EOF while parsing a value at line 1 column 2"},
      {"exponent sign only", "1e+", "EOF while parsing a value at line 1 column 3"},
      {"exponent letter", "1ex", "invalid number at line 1 column 3"},
      {"plus sign", "+1", "expected value at line 1 column 1"},
      {"float overflow", "1e400", "number out of range at line 1 column 5"},
      {"long integer overflow", "[" + std::string(400, '9') + "]", "number out of range at line 1 column 401"},
      {"cut literal", "tru", "EOF while parsing a value at line 1 column 3"},
      {"wrong literal", "trux", "expected ident at line 1 column 4"},
      {"capital literal", "Null", "expected value at line 1 column 1"},
      {"NaN", "NaN", "expected value at line 1 column 1"},
      {"single quotes", "'a'", "expected value at line 1 column 1"},
      {"comment", "[1]//", "trailing characters at line 1 column 4"},
      {"unterminated string", "\"abc", "EOF while parsing a string at line 1 column 4"},
      {"raw line feed in string", "\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"raw tab in string", "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"unknown escape", "\"\\x\"", "invalid escape at line 1 column 3"},
      {"short unicode escape", "\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"bad hex digit", "\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"lone leading surrogate", "\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"lone trailing surrogate", "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"surrogate then other escape", "\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"surrogate then non-surrogate", "\"\\ud800\\u0041\"",
       "lone leading surrogate in hex escape at line 1 column 13"},
      {"invalid UTF-8 in string", "\"a\xff\"", "invalid unicode code point at line 1 column 4"},
      {"encoded surrogate in string", "\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"invalid UTF-8 outside strings", "\xff", "expected value at line 1 column 1"},
      {"byte order mark", "\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"position on a later line", "{\n  \"a\": 1,\n}", "trailing comma at line 3 column 1"},
      {"column counts bytes", "[\"\xc3\xa9\xc3\xa9\" x]", "expected `,` or `]` at line 1 column 9"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.name;
}

// The spelling decides the kind, not the numeric value: a fraction or an exponent makes a float,
// so `1e2` is one although it is whole. Plain digits are unsigned up to 2^64-1, a minus sign gives
// a signed integer down to -2^63, and one step beyond either end falls over to float. `-0` is a
// float too, since no integer can hold its sign.
TEST(JsonParse, NumbersAreClassifiedLikeTheDecodersNeed) {
  struct Case {
    const char* text;
    json::Value::value_t type;
  };
  const Case cases[] = {
      {"0", json::Value::value_t::number_unsigned},
      {"18446744073709551615", json::Value::value_t::number_unsigned},
      {"18446744073709551616", json::Value::value_t::number_float},
      {"-1", json::Value::value_t::number_integer},
      {"-9223372036854775808", json::Value::value_t::number_integer},
      {"-9223372036854775809", json::Value::value_t::number_float},
      {"-0", json::Value::value_t::number_float},
      {"1.0", json::Value::value_t::number_float},
      {"1e2", json::Value::value_t::number_float},
      {"1E-2", json::Value::value_t::number_float},
      {"-0.5", json::Value::value_t::number_float},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.text);
    // This has to stop the test, because the next check looks into the value. The error text is
    // only fetched when the read has failed.
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->type(), c.type) << c.text;
  }
  // The kind alone doesn't show that the digits survived, so both integer limits are also compared
  // by value.
  EXPECT_EQ(json::parse("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(json::parse("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  // Negative zero compares equal to zero, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(json::parse("-0")->get<double>()));
  // One past the unsigned range is exactly 2^64, a power of two, so the double holds it without
  // rounding.
  EXPECT_EQ(json::parse("18446744073709551616")->get<double>(), 18446744073709551616.0);
  EXPECT_EQ(json::parse("0.1")->get<double>(), 0.1);  // correctly rounded
  // The smallest normal double, where a careless conversion would slip into the subnormal range or
  // lose its last bit.
  EXPECT_EQ(json::parse("2.2250738585072014e-308")->get<double>(), 2.2250738585072014e-308);
  EXPECT_EQ(json::parse("1e-400")->get<double>(), 0.0);  // underflow is zero, not a failure
  // Zero digits stay zero whatever the exponent, so the huge exponent must not be taken for an
  // overflow as in `1e400`.
  EXPECT_EQ(json::parse("0e999999999999")->get<double>(), 0.0);
}

TEST(JsonParse, StringsAreUnescapedAndKeptAsUtf8) {
  auto v = json::parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00", "\u0000x", "é"])");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ((*v)[0], "\"\\/\b\f\n\r\t");
  EXPECT_EQ((*v)[1], "\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ((*v)[2], "\xf0\x9f\x98\x80");
  // The length is given explicitly because a bare literal would end at the NUL, and the comparison
  // would miss the `x` behind it.
  EXPECT_EQ((*v)[3].get<std::string>(), std::string("\0x", 2));
  EXPECT_EQ((*v)[4], "\xc3\xa9");
}

// Texts written by JSON.stringify: each surrogate without its partner is one U+FFFD (as
// TextEncoder encodes such a string); everything else reads as in strict mode.
TEST(JsonParse, LoneSurrogateEscapesReadAsReplacementWhenAsked) {
  const std::string fffd = "\xef\xbf\xbd";
  const std::string grin = "\xf0\x9f\x98\x80";  // U+1F600, \ud83d\ude00
  struct Case {
    const char* name;
    std::string text;
    std::string read;  // the string read, or the failure
  };
  const Case cases[] = {
      {"lone leading at the end", R"(["a\ud83d"])", "a" + fffd},
      {"lone trailing", R"(["\ude00b"])", fffd + "b"},
      {"reversed pair", R"(["\ude00\ud83d"])", fffd + fffd},
      {"valid pair", R"(["\ud83d\ude00"])", grin},
      {"leading, then a pair", R"(["\ud83d\ud83d\ude00"])", fffd + grin},
      {"leading, then another escape", R"(["\ud83d\n"])", fffd + "\n"},
      {"leading, then a plain escape", R"(["\ud83d\u0041"])", fffd + "A"},
      {"in a member name", R"([{"\udfff":1}])", "{\"" + fffd + "\":1}"},
      {"leading, then a bad escape", R"(["\ud83d\u00zz"])", "invalid escape at line 1 column 14"},
      {"truncated escape", R"(["\ud83)", "EOF while parsing a string at line 1 column 7"},
      {"truncated escape, closed", R"(["\ud83"])", "invalid escape at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto lenient = json::parse(c.text, {.replace_lone_surrogates = true});
    // The outcome decides how `read` is understood: as the failure text here, as the expected
    // string below. If a case flips from one to the other, the comparison itself fails.
    if (!lenient) {
      EXPECT_EQ(lenient.error(), c.read) << c.name;
      continue;
    }
    const json::Value& v = (*lenient)[0];
    // The member name case yields an object rather than a string, so it is compared in its written
    // form.
    EXPECT_EQ(v.is_string() ? v.get<std::string>() : json::dump(v), c.read) << c.name;
    // Strict reading takes only the valid pair.
    EXPECT_EQ(json::parse(c.text).ok(), c.read == grin) << c.name;
  }
}

TEST(JsonParse, NestingStopsAtTheHundredAndTwentyEighthLevel) {
  // Builds n arrays inside one another, with one bracket per column, so the column of a refusal is
  // also the level that was refused.
  auto nest = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(json::parse(nest(127)).ok());
  EXPECT_EQ(parse_error(nest(128)), "recursion limit exceeded at line 1 column 128");
  // Objects count the same way.
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  EXPECT_TRUE(json::parse(objects + "1" + std::string(127, '}')).ok());
  // Each `{"a":` is 5 bytes, so 127 of them fill 635 columns and the brace that opens level 128
  // stands at column 636.
  EXPECT_EQ(parse_error(objects + "{}" + std::string(127, '}')),
            "recursion limit exceeded at line 1 column " + std::to_string(objects.size() + 1));
  // Deep input far beyond the limit fails cleanly instead of exhausting the stack.
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonParse, RepeatedNameKeepsFirstPlaceAndLastValue) {
  auto v = json::parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(json::dump(*v), R"({"a":3,"b":2})");
  // Many members take the indexed path; the outcome is the same.
  std::string text = "{";
  // Writes k0 to k39, each with a trailing comma that the repeated `k5` then follows. The reader
  // sees 41 members and must keep 40.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":\"last\"}";
  auto big = json::parse(text);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->size(), 40u);
  EXPECT_EQ((*big)["k5"], "last");
  EXPECT_EQ(big->begin().key(), "k0");
  // The sixth place shows that the later `k5` replaced the value where it stood instead of moving
  // to the end.
  EXPECT_EQ(std::next(big->begin(), 5).key(), "k5");
}

// Form feed and vertical tab count as blanks for C's isspace but not in JSON. Before the value
// they are a bad start, after it they are trailing text.
TEST(JsonParse, WhitespaceIsSpaceTabLineFeedAndCarriageReturnOnly) {
  EXPECT_TRUE(json::parse(" \t\r\n{ \"a\" : [ 1 , 2 ] } \n\r\t ").ok());
  EXPECT_EQ(parse_error("\f1"), "expected value at line 1 column 1");
  EXPECT_EQ(parse_error("1\v"), "trailing characters at line 1 column 2");
}

// The names are out of alphabetical order at both levels, so a container that sorts its keys would
// change the text.
TEST(JsonParse, MembersKeepTheirOrder) {
  auto v = json::parse(R"({"z":1,"a":{"y":true,"b":null},"m":[]})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(json::dump(*v), R"({"z":1,"a":{"y":true,"b":null},"m":[]})");
}

}  // namespace
