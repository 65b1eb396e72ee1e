// fuzz-deps: tavrin_json tavrin_encoding
// The strict JSON reader and the writers.
//   - A text the reader accepts is written by every writer into a text that reads back as an
//     equal value; writing is a fixed point (write, read, write gives the same text), and
//     dump_size / dump_into agree with dump.
//   - The reader agrees with nlohmann's own strict parser: both accept or both refuse (only the
//     nesting limit differs by design; nlohmann's parser passes over a leading byte order mark and
//     stops at a NUL byte), and what both accept is equal.
//   - Reading with lone surrogate escapes as U+FFFD accepts a superset, differing only there.
//   - Any bytes, as member names and string values, are written without an exception into valid
//     UTF-8 that reads back as the bytes themselves when they were UTF-8, and otherwise as their
//     lossy decoding (the same as the encoding module's decoder gives).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "base/encoding/utf8.hpp"
#include "base/json/json.hpp"

namespace {

namespace json = tavrin::json;
using json::Value;

[[noreturn]] void fault(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput: %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()), input.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// An independent check of well-formed UTF-8 (RFC 3629: no overlong forms, surrogates or code
// points above U+10FFFF).
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

// Every writer's text of v is valid UTF-8, is as long as dump_size says, is what dump_into
// appends, and reads back as `expected` (v itself, or v with its invalid UTF-8 replaced), which
// the writer writes as the same text; the sorted writer's text reads back as `expected` with
// sorted keys, which it writes as the same text.
void check_writers(const Value& v, const Value& expected, std::string_view input) {
  struct Writer {
    const char* name;
    json::Style style;
    std::string (*write)(const Value&);
  };
  static constexpr Writer kWriters[] = {{"dump", json::Style::Compact, &json::dump},
                                        {"dump_sorted", json::Style::Sorted, &json::dump_sorted},
                                        {"dump_pretty", json::Style::Pretty, &json::dump_pretty}};
  for (const Writer& w : kWriters) {
    const std::string text = w.write(v);
    if (!valid_utf8(text)) fault("a writer wrote invalid UTF-8", input, text);
    if (json::dump_size(v, w.style) != text.size()) fault("dump_size differs from the written size", input, text);
    std::string appended = "x";
    json::dump_into(appended, v, w.style);
    if (appended.size() != text.size() + 1 || std::string_view(appended).substr(1) != text)
      fault("dump_into differs from the writer", input, text);
    auto again = json::parse(text);
    if (!again) fault("written text does not read back", input, text + "\n" + again.error());
    if (w.style == json::Style::Sorted) {
      if (json::dump_sorted(*again) != text) fault("sorted text changes when read back", input, text);
      if (json::dump_sorted(expected) != text) fault("sorted text differs from the expected value's", input, text);
    } else {
      if (*again != expected) fault("written text reads back as another value", input, text);
      if (w.write(*again) != text) fault("written text changes when read back", input, text);
    }
  }
}

// The same kinds of values in the same places (equality alone compares numbers by value). The one
// difference by design: "-0" reads as the float -0.0 here and as the integer 0 in nlohmann.
bool same_kinds(const Value& ours, const Value& theirs) {
  if (ours.type() != theirs.type()) {
    return ours.is_number_float() && ours.get<double>() == 0 && std::signbit(ours.get<double>()) &&
           theirs.is_number_integer() && theirs.get<std::int64_t>() == 0;
  }
  if (ours.is_array() || ours.is_object()) {
    if (ours.size() != theirs.size()) return false;
    for (auto a = ours.begin(), b = theirs.begin(); a != ours.end(); ++a, ++b) {
      if (!same_kinds(*a, *b)) return false;
    }
  }
  return true;
}

bool starts_with_bom(std::string_view s) { return s.substr(0, 3) == "\xEF\xBB\xBF"; }

// Reading with lone surrogate escapes replaced accepts what strict reading accepts, to the same
// value; what only it accepts was refused strictly for a surrogate, and is written as valid UTF-8
// that reads back strictly.
void check_lenient_reader(std::string_view input, const tavrin::Result<Value>& strict) {
  auto lenient = json::parse(input, {.replace_lone_surrogates = true});
  if (strict) {
    if (!lenient || *lenient != *strict)
      fault("lenient reading differs from strict reading", input, lenient ? json::dump(*lenient) : lenient.error());
    return;
  }
  if (!lenient) {
    if (lenient.error().find(" at line ") == std::string::npos) fault("failure without a position", input, lenient.error());
    return;
  }
  const std::string& why = strict.error();
  if (why.rfind(json::syntax::kLoneSurrogate, 0) != 0 && why.rfind(json::syntax::kEndOfHexEscape, 0) != 0)
    fault("lenient reading accepted a text refused for another fault than a surrogate", input, why);
  check_writers(*lenient, *lenient, input);
}

void check_reader(std::string_view input) {
  auto ours = json::parse(input);
  check_lenient_reader(input, ours);
  const Value theirs = nlohmann::ordered_json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (ours) {
    check_writers(*ours, *ours, input);
    if (theirs.is_discarded()) fault("accepted a text that a strict parser refuses", input, json::dump(*ours));
    if (theirs != *ours || !same_kinds(*ours, theirs))
      fault("read a value that differs from a strict parser's", input, json::dump(*ours) + " vs " + theirs.dump());
    return;
  }
  if (ours.error().empty()) fault("empty failure text", input, "");
  if (ours.error().find(" at line ") == std::string::npos) fault("failure without a position", input, ours.error());
  // nlohmann stops reading at a NUL byte and passes over a leading byte order mark.
  if (!theirs.is_discarded() && !starts_with_bom(input) && input.find('\0') == std::string_view::npos &&
      ours.error().find(json::syntax::kRecursionLimit) == std::string::npos) {
    fault("refused a text that a strict parser accepts", input, ours.error());
  }
}

// The input's bytes as names and strings.
void check_strings(std::string_view input) {
  const std::string bytes(input);
  const std::string expected = valid_utf8(bytes) ? bytes : tavrin::encoding::utf8_decode_lossy(bytes);
  if (!valid_utf8(expected)) fault("lossy decoding gave invalid UTF-8", input, expected);
  auto build = [](const std::string& s) {
    Value v = Value::object();
    v[s] = Value::array({s, -2, 0.5, Value::object({{s, nullptr}})});
    return v;
  };
  Value v = build(bytes);
  std::string quoted;
  try {
    check_writers(v, build(expected), input);
    quoted = json::quote(bytes);
    std::string appended;
    json::append_quoted(appended, bytes);
    if (appended != quoted) fault("append_quoted differs from quote", input, appended);
    if (quoted != json::dump(Value(bytes))) fault("quote differs from dump", input, quoted);
  } catch (const std::exception& e) {
    fault("a writer threw", input, e.what());
  }
  auto back = json::parse(quoted);
  if (!back || !back->is_string()) fault("quoted text does not read back as a string", input, quoted);
  if (back->get_ref<const std::string&>() != expected)
    fault("quoted text reads back as other text than the lossy decoding", input, quoted);
  (void)json::describe_string(bytes);

  json::wipe_strings(v);
  if (!v.contains(bytes) || !v[bytes][0].get_ref<const std::string&>().empty() || !v[bytes][3].contains(bytes))
    fault("wipe_strings left a string or changed a name", input, json::dump(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_reader(input);
  check_strings(input);
  return 0;
}
