// Differential check of the reader against nlohmann's parser on mutated texts: both must accept
// and refuse the same texts and read the same values. Known, intended differences are skipped:
// "-0" (a float here, the integer 0 there) and nesting beyond 127 levels (no limit there).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/json/json.hpp"

namespace json = tavrin::json;

namespace {

bool has_minus_zero_integer(const std::string& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == '-' && t[i + 1] == '0') {
      char next = i + 2 < t.size() ? t[i + 2] : ' ';
      if (next != '.' && next != 'e' && next != 'E') return true;
    }
  }
  return false;
}

TEST(JsonDifferential, AgreesWithAnIndependentParserOnMutatedTexts) {
  const std::vector<std::string> seeds = {
      R"({"type":"offer","session_id":"ab","version":1})",
      R"(["EVENT","pair",{"id":"x","kind":24134,"tags":[["p","y"]],"content":"a\nb"}])",
      R"([1,-2,3.5,-4.25e-3,1E+2,0,true,false,null,"\u00e9\ud83d\ude00\/"])",
      "{\n  \"secret_key_hex\": \"00\",\n  \"public_key_hex\": \"ff\"\n}",
      R"({"a":{"b":[[],{}],"c":""},"a":2})",
      "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
  };
  const std::string alphabet = "{}[]\",:0123456789.eE+-tfnrul\\ \n\tu\x01\x7f\xc3\xa9\xff\xed\xa0";
  std::mt19937 rng(20261215);
  int agreed = 0;
  for (int iter = 0; iter < 20000; ++iter) {
    std::string t = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = t.empty() ? 0 : rng() % (t.size() + 1);
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        case 1:
          if (at < t.size()) t.erase(at, 1);
          break;
        default:
          if (at < t.size()) t[at] = c;
      }
    }
    if (has_minus_zero_integer(t)) continue;
    // Skipping accepts everything reading accepts, and stops at the same place.
    {
      json::TextReader read(t), skip(t);
      auto a = read.read_value();
      auto b = skip.skip_value();
      if (a.ok()) {
        ASSERT_TRUE(b.ok()) << t << "\n" << b.failure().text();
        EXPECT_EQ(read.offset(), skip.offset()) << t;
      }
    }
    auto ours = json::parse(t);
    json::Value theirs = json::Value::parse(t, nullptr, false);
    ASSERT_EQ(ours.ok(), !theirs.is_discarded()) << "text: " << t << "\nours: " << (ours.ok() ? "ok" : ours.error());
    if (ours.ok()) {
      EXPECT_EQ(json::dump(*ours), json::dump(theirs)) << t;
    }
    ++agreed;
  }
  EXPECT_GT(agreed, 15000);
}

}  // namespace
