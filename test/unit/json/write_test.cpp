// Writers (compact, byte-ordered, indented), string escaping, float forms, descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/json.hpp"

namespace json = tavrin::json;

namespace {

TEST(JsonWrite, StringEscapingIsExactlyTheMinimalSet) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x1b\x1f", R"("\u0001\u001b\u001f")"},
      {"/ \x7f", "\"/ \x7f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\""},  // U+2028/U+2029 raw
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
      {"</script>", R"("</script>")"},
  };
  for (const auto& c : cases) {
    // The free function and the value writer must agree, quotes included, because both are used to
    // produce JSON strings.
    EXPECT_EQ(json::quote(c.in), c.out);
    EXPECT_EQ(json::dump(json::Value(c.in)), c.out);
  }
}

TEST(JsonWrite, InvalidUtf8IsReplacedNotThrown) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xef\xbf\xbd";
  // The number of replacements depends on how far a sequence was valid. `\xe2\x82` is a correct
  // beginning that was cut, so it becomes one U+FFFD. After `\xed` the byte `\xa0` is not allowed,
  // so nothing joins up and each of the three bytes is replaced separately.
  const Case cases[] = {
      {"a\xff" "b", "a" + r + "b"},
      {"\xc3", r},                                // cut two-byte sequence
      {"\xe2\x82", r},                            // cut three-byte sequence: one replacement
      {"\xf0\x9f\x98x", r + "x"},                 // cut four-byte sequence before ASCII
      {"\xed\xa0\x80", r + r + r},                // encoded surrogate
      {"\xc0\xaf", r + r},                        // overlong
      {"\xf4\x90\x80\x80", r + r + r + r},        // above U+10FFFF
      {"\x80\xc3\xa9", r + "\xc3\xa9"},           // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::quote(c.in), "\"" + c.out + "\"");
    json::Value obj = json::Value::object();
    obj[c.in] = c.in;  // keys too
    EXPECT_EQ(json::dump(obj), "{\"" + c.out + "\":\"" + c.out + "\"}");
  }
}

TEST(JsonWrite, EscapingIsTheSameWhereverInALongStringItFalls) {
  // Long runs of plain text are scanned several bytes at a time: each special byte or sequence,
  // at every offset within and after such a run, is written as it is on its own.
  const std::string r = "\xef\xbf\xbd";
  const std::pair<std::string, std::string> cases[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1f", "\\u001f"}, {"\x7f", "\x7f"},
      {"\xc3\xa9", "\xc3\xa9"}, {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, {"\xff", r}, {"\xe2\x82", r},
  };
  for (const auto& [in, out] : cases) {
    for (std::size_t before = 0; before < 40; ++before) {
      const std::string a(before, 'a');
      // Plain text before and after always adds up to 40 bytes, so the special sequence moves
      // through the offsets 0 to 39 with at least one byte behind it.
      const std::string b(40 - before, 'b');
      ASSERT_EQ(json::quote(a + in + b), "\"" + a + out + b + "\"") << before;
      std::string escaped;
      // With nothing after it, the cut `\xe2\x82` must still give one replacement. This call adds
      // no quotes and appends to what the string already holds.
      json::append_escaped(escaped, a + in);  // the case at the very end
      ASSERT_EQ(escaped, a + out) << before;
    }
  }
}

TEST(JsonWrite, CompactKeepsInsertionOrderAndNumberKinds) {
  json::Value v = json::Value::object();
  v["type"] = "offer";
  v["session_id"] = "ab";
  v["version"] = 1u;
  v["n"] = -5;
  v["f"] = 1.0;
  v["g"] = 0.1;
  v["z"] = -0.0;
  v["big"] = 1e100;
  v["nan"] = std::numeric_limits<double>::quiet_NaN();
  v["inf"] = std::numeric_limits<double>::infinity();
  v["list"] = {true, false, nullptr, json::Value::array(), json::Value::object()};
  EXPECT_EQ(json::dump(v),
            R"({"type":"offer","session_id":"ab","version":1,"n":-5,"f":1.0,"g":0.1,"z":-0.0,"big":1e100,)"
            R"("nan":null,"inf":null,"list":[true,false,null,[],{}]})");
  // Reading what was written gives back the same value, bit for bit for floats.
  auto back = json::parse(json::dump(v));
  ASSERT_TRUE(back.ok()) << back.error();
  // The written texts are compared rather than the values, because the NaN and infinity members
  // come back as null.
  EXPECT_EQ(json::dump(*back), json::dump(v));
}

TEST(JsonWrite, SortedWriterOrdersKeysByBytesAtEveryLevel) {
  json::Value filter = json::Value::object();
  filter["kinds"] = {24134};
  filter["#p"] = {"abc"};
  // `#` is byte 0x23 and sorts before `k`, although it was inserted second.
  EXPECT_EQ(json::dump_sorted(filter), R"({"#p":["abc"],"kinds":[24134]})");
  json::Value nested = json::Value::object();
  nested["\xc3\xa9"] = 1;
  // Sorting has to reach objects inside arrays, while the elements of the array keep their places.
  nested["b"] = json::Value::array({json::Value::object({{"z", 1}, {"a", 2}})});
  nested["B"] = 3;
  nested["a"] = json::Value::object({{"y", 1}, {"x", 2}});
  // Order by bytes puts `B` (0x42) before `a` (0x61) and `é` (0xc3) last, with no regard to case
  // or language.
  EXPECT_EQ(json::dump_sorted(nested), "{\"B\":3,\"a\":{\"x\":2,\"y\":1},\"b\":[{\"a\":2,\"z\":1}],\"\xc3\xa9\":1}");
  // Written after the sorted form, this also shows that sorting left the value's own order alone.
  EXPECT_EQ(json::dump(nested), "{\"\xc3\xa9\":1,\"b\":[{\"z\":1,\"a\":2}],\"B\":3,\"a\":{\"y\":1,\"x\":2}}");
}

TEST(JsonWrite, PrettyFormOfTheIdentityFile) {
  json::Value id = json::Value::object();
  id["secret_key_hex"] = "s";
  id["public_key_hex"] = "p";
  // Two blanks for each level, one blank after the colon and no line feed at the end.
  EXPECT_EQ(json::dump_pretty(id), "{\n  \"secret_key_hex\": \"s\",\n  \"public_key_hex\": \"p\"\n}");
  json::Value nested = json::Value::object();
  nested["a"] = json::Value::array({1, json::Value::object({{"b", nullptr}})});
  nested["e"] = json::Value::object();
  nested["l"] = json::Value::array();
  // Empty containers stay closed on one line, `{}` and `[]`, instead of being opened over two.
  EXPECT_EQ(json::dump_pretty(nested),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"e\": {},\n  \"l\": []\n}");
  EXPECT_EQ(json::dump_pretty(json::Value("x\n")), "\"x\\n\"");
}

TEST(JsonFloat, ShortestRoundTripForm) {
  struct Case {
    double v;
    const char* text;
  };
  // The pairs around the switch to exponents matter most: 1e15 is still written out with `.0` but
  // 1e16 is not, and 0.00001 is written out while 0.000001 becomes `1e-6`. Exponents carry no plus
  // sign. Digits are the fewest that read back as the same double, so 2^64 is
  // `1.8446744073709552e19`.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {123456789.0, "123456789.0"},
      {1234.5678, "1234.5678"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.2345e16, "1.2345e16"},
      {1e100, "1e100"},
      {-1e100, "-1e100"},
      {0.001, "0.001"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::format_float(c.v), c.text) << c.text;
    // NaN is unequal even to itself, so it could not pass the comparison; the infinities are left
    // out with it.
    if (std::isfinite(c.v)) {
      EXPECT_EQ(std::strtod(c.text, nullptr), c.v) << c.text;  // reads back as the same double
    }
  }
}

TEST(JsonDescribe, FoundValueDescriptions) {
  struct Case {
    const char* text;
    const char* description;
  };
  const Case cases[] = {
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1`"},
      {"1e100", "floating point `1e100`"},
      {"-0", "floating point `-0`"},
      {R"("x")", R"(string "x")"},
      {R"("a\"b\\c")", R"(string "a\"b\\c")"},
      {R"("it's")", R"(string "it's")"},
      {R"("t\tn\nr\r\u0000")", R"(string "t\tn\nr\r\0")"},
      {R"("\u001b\u007f\u0085\u2028")", R"(string "\u{1b}\u{7f}\u{85}\u{2028}")"},
      {"\"\xc3\xa9\"", "string \"\xc3\xa9\""},
      {"null", "null"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::describe(*json::parse(c.text)), c.description) << c.text;
  // Called directly because the reader refuses invalid UTF-8, so no parsed text could bring this
  // string here.
  EXPECT_EQ(json::describe_string("a\xff"), "string \"a\xef\xbf\xbd\"");
}

// Cross-check of the compact string writer against JSON.stringify when node is on the machine.
TEST(JsonWrite, MatchesJavaScriptStringifyWhenNodeIsPresent) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not found";
  std::vector<std::string> samples;
  // Covers each ASCII byte, NUL included, so the set of escaped characters is compared in full.
  for (int c = 0; c < 0x80; ++c) samples.push_back(std::string(1, static_cast<char>(c)) + "x");
  // The byte order mark stands inside the sample on purpose: TextDecoder drops one at the start of
  // its input.
  samples.push_back("\xc2\x80\xc2\x9f\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf\xf0\x9f\x98\x80");
  // The literals are split because `b`, `c`, `d` and `e` are hex digits and would be taken into
  // the escape before them.
  samples.push_back("a\xff" "b\xe2\x82" "c\xed\xa0\x80" "d\xf0\x9f\x98" "e\xc0\xaf");
  // The process id keeps test runs at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("tavrin-json-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto hex_path = dir / "in.txt";
  {
    // The block closes the stream, so the samples are on disk before node reads them.
    std::ofstream hex(hex_path);
    for (const auto& s : samples) {
      // The byte must be unsigned: a signed 0xff would print as `ffffffff` and not fit the three
      // characters of `buf`.
      for (unsigned char b : s) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex << buf;
      }
      hex << "\n";
    }
  }
  auto out_path = dir / "out.txt";
  // Samples travel as one line of hex each, so line feeds, NULs and invalid bytes arrive intact.
  // Node decodes them, which puts U+FFFD in place of invalid UTF-8, and joins the results with
  // line feeds but none at the end.
  std::string cmd = "node -e \"const fs=require('fs');const lines=fs.readFileSync(process.argv[1],'utf8')"
                    ".split('\\n').filter(l=>l.length);process.stdout.write(lines.map(h=>"
                    "JSON.stringify(new TextDecoder().decode(Buffer.from(h,'hex')))).join('\\n'))\" " +
                    hex_path.string() + " > " + out_path.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out_path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string expected;
  // Joined the same way as node's output, with a line feed between the entries only.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i) expected += "\n";
    expected += json::quote(samples[i]);
  }
  EXPECT_EQ(ss.str(), expected);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(JsonWrite, SizeIsExactAndWritingIntoAStringAppends) {
  json::Value v = *json::parse(R"({"b":[1,-2,1.5,true,null,{}],"a":"x\"\n\u0001é","c":{"z":[],"y":"\u2028"}})");
  // Added after parsing, since strict reading would refuse these bytes. The size has to count what
  // is written, not what is stored: the 4 bytes become 7, `a` and two replacements of 3 bytes.
  v["bad"] = "a\xff\xe2\x82";
  for (auto style : {json::Style::Compact, json::Style::Sorted, json::Style::Pretty}) {
    std::string out = "prefix:";
    json::dump_into(out, v, style);
    const std::string expected = style == json::Style::Compact  ? json::dump(v)
                                 : style == json::Style::Sorted ? json::dump_sorted(v)
                                                                : json::dump_pretty(v);
    EXPECT_EQ(out, "prefix:" + expected);
    // The size is computed without the text, so each style must count its own blanks, escapes and
    // line feeds exactly.
    EXPECT_EQ(json::dump_size(v, style), expected.size());
  }
}

TEST(JsonWrite, WipeEmptiesEveryStringValue) {
  json::Value v = *json::parse(R"({"secret":"0123456789abcdef0123456789abcdef","list":["s",{"k":"t"}],"n":1})");
  // Strings are emptied at any depth, inside arrays and nested objects too, while member names,
  // numbers and the structure remain.
  json::wipe_strings(v);
  EXPECT_EQ(json::dump(v), R"({"secret":"","list":["",{"k":""}],"n":1})");
}

}  // namespace
