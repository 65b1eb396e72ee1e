// Failures, descriptions of found values, number formatting and the writers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string.h>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/json/quote.hpp"
#include "base/json/utf8.hpp"

namespace tavrin::json {

// ---------------------------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------------------------

std::string Failure::text() const {
  if (!at) return message;
  return message + " at line " + std::to_string(at->line) + " column " + std::to_string(at->column);
}

Failure invalid_type(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m.append(found).append(", expected ").append(expected);
  return Failure{std::move(m), std::nullopt};
}

Failure invalid_value(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m.append(found).append(", expected ").append(expected);
  return Failure{std::move(m), std::nullopt};
}

Failure invalid_length(std::size_t length, std::string_view expected) {
  std::string m = "invalid length " + std::to_string(length) + ", expected ";
  m.append(expected);
  return Failure{std::move(m), std::nullopt};
}

Failure missing_field(std::string_view name) {
  std::string m = "missing field `";
  m.append(name).append("`");
  return Failure{std::move(m), std::nullopt};
}

Failure duplicate_field(std::string_view name) {
  std::string m = "duplicate field `";
  m.append(name).append("`");
  return Failure{std::move(m), std::nullopt};
}

// An empty list would give just "one of " with no names, which is why unknown_variant deals with
// that case before calling this.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  auto tick = [&](std::string_view n) { out.append("`").append(n).append("`"); };
  if (names.size() == 1) {
    tick(names[0]);
  } else if (names.size() == 2) {
    tick(names[0]);
    out += " or ";
    tick(names[1]);
  } else {
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      tick(names[i]);
    }
  }
  return out;
}

Failure unknown_variant(std::string_view got, std::span<const std::string_view> names) {
  std::string m = "unknown variant `";
  m.append(got).append("`, ");
  if (names.empty()) {
    m += "there are no variants";
  } else {
    m += "expected " + one_of(names);
  }
  return Failure{std::move(m), std::nullopt};
}

// Zero takes the plural form: "0 elements in sequence".
std::string elements_in_sequence(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

namespace detail {
std::string with_elements(std::string_view what, std::size_t n) {
  std::string out(what);
  out += " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
  return out;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

std::string format_float(double v) {
  // NaN and the infinities have no digits or exponent to split, so they must leave before the
  // parsing below.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  // The sign bit is tested instead of v < 0 because -0.0 compares equal to zero and would lose its
  // sign. The digits are then taken from the absolute value.
  if (std::signbit(v)) out += '-';
  if (v == 0) return out + "0.0";
  // Shortest round-trip digits, in scientific form: d[.ddd]e[+-]x.
  char buf[64];
  // The shortest form of a double has at most 17 digits, so with the point and an exponent such as
  // "e-308" it fits the buffer easily and the result needs no error check.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::string_view ex = sci.substr(e + 1);
  // std::from_chars accepts a leading minus but not a plus, so "+03" would otherwise leave exp10
  // at 0.
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
  // value = digits * 10^k, with 10^(kk-1) <= value < 10^kk
  const int length = static_cast<int>(digits.size());
  // kk is where the decimal point falls, counted from the start of the digits. For 1234.5 the
  // digits are "12345" and exp10 is 3, so kk is 4 and k is -1.
  const int kk = exp10 + 1;
  const int k = kk - length;
  // Whole numbers: 100 has the digits "1", kk 3 and k 2, so two zeros are added before ".0". 1e15
  // has kk 16 and is still written out, while 1e16 has kk 17 and goes to the exponent form.
  if (0 <= k && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    // The point falls inside the digits: "12345" with kk 4 splits into "1234" and "5".
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (-5 < kk && kk <= 0) {
    // Small fractions: 0.001 has kk -2, so two zeros go between the point and the digit. The
    // smallest kk allowed is -4, which writes 1e-5 as "0.00001"; 1e-6 takes the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // One digit stands before the point, and the point is left out when there is no other digit:
    // "1e16", but "1.5e-7". Here kk - 1 is exp10 again.
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::Unsigned: return describe_unsigned(u);
    case Kind::Signed: return describe_signed(i);
    case Kind::Float: break;
  }
  return describe_float(f);
}

// ---------------------------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------------------------

std::string describe_unsigned(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string describe_signed(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }
// The shortest decimal form that reads back as the same double: no ".0" after a whole number
// ("1", "-0", "100"), otherwise as format_float writes it ("1.5", "1e100").
std::string describe_float(double v) {
  std::string text = format_float(v);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return "floating point `" + text + "`";
}

namespace {

bool shown_escaped(char32_t cp) {
  if (cp < 0x20 || cp == 0x7f) return true;
  if (cp >= 0x80 && cp <= 0x9f) return true;  // C1 controls
  if (cp == 0xad) return true;                 // soft hyphen
  if (cp >= 0x200b && cp <= 0x200f) return true;
  if (cp >= 0x2028 && cp <= 0x202e) return true;
  if (cp >= 0x2060 && cp <= 0x2064) return true;
  if (cp == 0xfeff) return true;
  return false;
}

// Digits are produced lowest first and then copied out in reverse: 0xad fills buf with 'd', 'a'
// and appends "ad". A 32-bit value needs at most 8 digits, so min_digits must not exceed 8 either.
// The do loop makes sure that zero still gives one digit.
void append_hex(std::string& out, std::uint32_t v, int min_digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHex[v & 0xf];
    v >>= 4;
  } while (v != 0 || n < min_digits);
  while (n > 0) out += buf[--n];
}

}  // namespace

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    // n is the number of bytes this code point took up, and i moves on by it after the switch. The
    // loop ends only if n is at least 1 each time.
    std::size_t n = utf8::next(s, i, cp);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (shown_escaped(cp)) {
          out += "\\u{";
          append_hex(out, cp, 1);
          out += "}";
        } else {
          utf8::append(out, cp);
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    // A discarded value is described as null, the same way the writer prints it.
    case Value::value_t::discarded: return "null";
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_unsigned: return describe_unsigned(v.get<std::uint64_t>());
    case Value::value_t::number_integer: return describe_signed(v.get<std::int64_t>());
    case Value::value_t::number_float: return describe_float(v.get<double>());
    case Value::value_t::string: return describe_string(v.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    case Value::value_t::binary: return "byte array";
  }
  return "null";
}

// ---------------------------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------------------------

namespace {

// Output targets of the writers: a string, or a byte counter (to reserve exactly).
struct StringSink {
  // Held by reference, so the string must outlive the sink. Text is appended after whatever the
  // string already holds.
  std::string& out;
  void put(char c) { out += c; }
  void put(std::string_view s) { out.append(s); }
};
// Offers the same two put overloads as StringSink, so one writer template serves both and the
// count matches the text that is later written.
struct CountingSink {
  std::size_t n = 0;
  void put(char) { ++n; }
  void put(std::string_view s) { n += s.size(); }
};

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  StringSink sink{out};
  write_quoted(sink, s);
}

void append_escaped(std::string& out, std::string_view s) {
  StringSink sink{out};
  write_escaped(sink, s);
}

std::string quote(std::string_view s) {
  std::string out;
  // Room for the text and its two quotes. Escapes can make the result longer, and then the string
  // grows as usual.
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

namespace {

template <class Sink>
void write_number(Sink& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::number_unsigned: out.put(std::to_string(v.get<std::uint64_t>())); break;
    case Value::value_t::number_integer: out.put(std::to_string(v.get<std::int64_t>())); break;
    // The caller passes numbers only, so what is left here is a float. JSON has no way to write
    // NaN or an infinity, hence the null.
    default: {
      double d = v.get<double>();
      out.put(std::isfinite(d) ? format_float(d) : std::string("null"));
    }
  }
}

// Walks a value recursively and sends its text to the sink piece by piece. The style stays the
// same for the whole walk, so nested objects are sorted or indented like the outer one. depth
// counts the arrays and objects now open and is back at its earlier value when each of them is
// closed.
template <class Sink>
struct Writer {
  Sink& out;
  Style style;
  int depth = 0;

  // At depth 2 this writes a line feed and four spaces.
  void newline_indent() {
    out.put('\n');
    for (int i = 0; i < depth; ++i) out.put("  ");
  }

  void write(const Value& v) {
    const bool pretty = style == Style::Pretty;
    switch (v.type()) {
      case Value::value_t::null:
      case Value::value_t::discarded: out.put("null"); return;
      case Value::value_t::boolean: out.put(v.get<bool>() ? "true" : "false"); return;
      case Value::value_t::number_unsigned:
      case Value::value_t::number_integer:
      case Value::value_t::number_float: write_number(out, v); return;
      case Value::value_t::string: write_quoted(out, v.get_ref<const std::string&>()); return;
      case Value::value_t::binary: {
        const auto& bin = v.get_binary();
        // Bytes are written as an array of numbers, so 1 and 255 give [1,255]. Going through an
        // ordinary array value gives them the same commas and indentation as other arrays.
        Value arr = Value::array();
        for (auto b : bin) arr.push_back(static_cast<unsigned>(b));
        write(arr);
        return;
      }
      case Value::value_t::array: {
        out.put('[');
        // Returning before any line break is what keeps an empty array as "[]" in the pretty style
        // too.
        if (v.empty()) {
          out.put(']');
          return;
        }
        ++depth;
        bool first = true;
        for (const Value& e : v) {
          if (!first) out.put(',');
          first = false;
          if (pretty) newline_indent();
          write(e);
        }
        // depth must drop before the line break, so that the closing bracket is indented like the
        // line that opened the array and not like its elements.
        --depth;
        if (pretty) newline_indent();
        out.put(']');
        return;
      }
      case Value::value_t::object: {
        out.put('{');
        if (v.empty()) {
          out.put('}');
          return;
        }
        const auto& obj = v.get_ref<const Value::object_t&>();
        // Sorting pointers leaves v untouched and copies no names or values. In the other styles
        // the list simply keeps insertion order.
        std::vector<const Value::object_t::value_type*> members;
        members.reserve(obj.size());
        for (const auto& m : obj) members.push_back(&m);
        if (style == Style::Sorted) {
          // Names compare byte by byte as unsigned values: "Z" comes before "a", "a10" before
          // "a2", and non-ASCII names after ASCII ones that differ at the first byte.
          std::stable_sort(members.begin(), members.end(),
                           [](const auto* a, const auto* b) { return a->first < b->first; });
        }
        ++depth;
        bool first = true;
        for (const auto* m : members) {
          if (!first) out.put(',');
          first = false;
          if (pretty) newline_indent();
          write_quoted(out, m->first);
          out.put(pretty ? ": " : ":");
          write(m->second);
        }
        --depth;
        if (pretty) newline_indent();
        out.put('}');
        return;
      }
    }
  }
};

void wipe_string(std::string& s) {
  // Growing to the full capacity needs no new allocation and brings the spare bytes within size(),
  // so remains of an earlier, longer text are zeroed as well. Clearing first would leave nothing
  // for the next line to cover.
  s.resize(s.capacity());
  // Unlike a plain memset, this call is not dropped by the optimizer even though the bytes are not
  // read again.
  explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace

// Does a complete writing pass that only counts. The style matters: an object with the member "a"
// set to 1 takes 7 bytes in the compact style and 12 in the pretty one.
std::size_t dump_size(const Value& v, Style style) {
  CountingSink sink;
  Writer<CountingSink>{sink, style}.write(v);
  return sink.n;
}

void dump_into(std::string& out, const Value& v, Style style) {
  // Text already in out is counted too, since the new text goes after it. The value is walked
  // twice, so it must not change between the two passes, and the style must be the same in both.
  out.reserve(out.size() + dump_size(v, style));
  StringSink sink{out};
  Writer<StringSink>{sink, style}.write(v);
}

std::string dump(const Value& v) {
  std::string out;
  dump_into(out, v, Style::Compact);
  return out;
}

std::string dump_sorted(const Value& v) {
  std::string out;
  dump_into(out, v, Style::Sorted);
  return out;
}

std::string dump_pretty(const Value& v) {
  std::string out;
  dump_into(out, v, Style::Pretty);
  return out;
}

// Goes down through arrays and objects and changes the strings in place, so the value keeps its
// shape. Numbers, booleans and nulls are left as they are.
void wipe_strings(Value& v) {
  switch (v.type()) {
    case Value::value_t::string: wipe_string(v.get_ref<std::string&>()); return;
    case Value::value_t::array:
      for (Value& e : v) wipe_strings(e);
      return;
    case Value::value_t::object:
      for (auto& m : v.get_ref<Value::object_t&>()) wipe_strings(m.second);
      return;
    case Value::value_t::binary: {
      auto& bin = v.get_binary();
      // An empty byte vector may have a null data pointer, so it is skipped.
      if (!bin.empty()) explicit_bzero(bin.data(), bin.size());
      return;
    }
    default: return;
  }
}

}  // namespace tavrin::json
