// The strict pull reader and the whole-text parse.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json/json.hpp"
#include "base/json/utf8.hpp"

namespace tavrin::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Both halves must already be range-checked. Each carries ten bits: D83D and DE00 give 0x3D << 10
// | 0x200 = 0xF600, and adding 0x10000 makes U+1F600.
char32_t surrogate_pair(std::uint16_t leading, std::uint16_t trailing) {
  return ((static_cast<char32_t>(leading - 0xD800) << 10) | static_cast<char32_t>(trailing - 0xDC00)) + 0x10000;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// strtod in the "C" locale whatever the process locale is (GTK sets the user's).
double parse_double_c(const std::string& lexeme) {
  // The locale object is made once, on the first conversion, and kept for the life of the process,
  // so later numbers do not pay for newlocale.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return strtod(lexeme.c_str(), nullptr);
  return strtod_l(lexeme.c_str(), nullptr, c_locale);
}

// The kind decides which of the three number fields holds the payload, and the Value keeps that
// distinction: `5` stays an integer while `5.0` stays a float.
Value value_of(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return Value(n.u);
    case Number::Kind::Signed: return Value(n.i);
    case Number::Kind::Float: break;
  }
  return Value(n.f);
}

Number unsigned_number(std::uint64_t u) {
  Number n;
  n.kind = Number::Kind::Unsigned;
  n.u = u;
  return n;
}
// Built for negative integers alone: parse_number gives literals without a sign as Unsigned and
// minus zero as Float.
Number signed_number(std::int64_t i) {
  Number n;
  n.kind = Number::Kind::Signed;
  n.i = i;
  return n;
}
Number float_number(double f) {
  Number n;
  n.kind = Number::Kind::Float;
  n.f = f;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Positions and failures
// ---------------------------------------------------------------------------------------------

Position TextReader::position_of(std::size_t index) const {
  std::string_view before = text_.substr(0, index);
  std::size_t nl = before.rfind('\n');
  std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  std::size_t line = 1;
  for (std::size_t i = 0; i < start; ++i)
    if (text_[i] == '\n') ++line;
  return Position{line, index - start};
}

Position TextReader::position() const { return position_of(pos_); }

// Counts the byte that was looked at but not consumed as if it had been read. At the end of the
// text there is no such byte, so the clamp makes this equal to position().
Position TextReader::peek_position() const {
  return position_of(std::min(text_.size(), pos_ + 1));
}

// For faults found after the offending byte was consumed. Choosing between this and
// failure_at_peek keeps the column the same whether or not pos_ has moved past that byte, so
// moving a `++pos_` means switching the helper too.
Failure TextReader::failure_here(std::string_view message) const {
  return Failure{std::string(message), position()};
}

Failure TextReader::failure_at_peek(std::string_view message) const {
  return Failure{std::string(message), peek_position()};
}

// Adds the current position only to a failure that has none, so a more exact position set deeper
// down survives. Call it before reading further, since it uses pos_ as it is now.
Failure TextReader::fix(Failure f) const {
  if (!f.at) f.at = position();
  return f;
}

// Returns the next significant byte without consuming it, or nothing at the end of the text.
// Callers advance pos_ themselves once they accept the byte.
std::optional<char> TextReader::skip_whitespace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++pos_;
  }
  return std::nullopt;
}

Outcome<void> TextReader::end() {
  if (skip_whitespace()) return failure_at_peek(syntax::kTrailingCharacters);
  return {};
}

// Takes one nesting level. With 3 left, two nested calls succeed and the third is refused; the
// refused call puts its decrement back, so the count still matches the containers actually open.
bool TextReader::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------------------------

Outcome<void> TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return failure_here(syntax::kEofValue);
    char c = text_[pos_++];
    if (c != expected) return failure_here(syntax::kExpectedIdent);
  }
  return {};
}

Outcome<Number> TextReader::parse_any_number() {
  // Remembered before the sign, because the float path converts the text from `start` and would
  // lose the minus otherwise.
  std::size_t start = pos_;
  if (peek_byte() == '-') {
    ++pos_;
    return parse_integer(false, start);
  }
  return parse_integer(true, start);
}

Outcome<Number> TextReader::parse_integer(bool positive, std::size_t start) {
  if (at_end()) return failure_here(syntax::kEofValue);
  char c = text_[pos_++];
  if (c == '0') {
    // A leading zero must stand alone: in `01` the second digit is refused while still unread.
    if (!at_end() && is_digit(peek_byte())) return failure_at_peek(syntax::kInvalidNumber);
    return parse_number(positive, 0, start);
  }
  if (c < '1' || c > '9') return failure_here(syntax::kInvalidNumber);
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  while (!at_end() && is_digit(peek_byte())) {
    auto digit = static_cast<std::uint64_t>(peek_byte() - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit of
    // 5 still fits and gives the largest 64-bit value; a 6 lowers the bound to 1844674407370955160
    // and switches to the float path.
    if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      // Too long for 64 bits: the rest of the integer is read as a float.
      while (!at_end() && is_digit(peek_byte())) ++pos_;
      return parse_fraction_or_exponent(positive, start);
    }
    ++pos_;
    significand = significand * 10 + digit;
  }
  return parse_number(positive, significand, start);
}

Outcome<Number> TextReader::parse_number(bool positive, std::uint64_t significand, std::size_t start) {
  if (!at_end() && (peek_byte() == '.' || peek_byte() == 'e' || peek_byte() == 'E'))
    return parse_fraction_or_exponent(positive, start);
  if (positive) return unsigned_number(significand);
  // Negation is done in unsigned arithmetic, where wrapping is defined. 9223372036854775808
  // becomes the smallest int64 and stays an integer; 9223372036854775809 wraps to a positive
  // number and is caught by the next test, as is 0.
  auto neg = static_cast<std::int64_t>(std::uint64_t{0} - significand);
  // Below the int64 range, and minus zero, are floats.
  if (neg >= 0) return float_number(-static_cast<double>(significand));
  return signed_number(neg);
}

// After the integer part: an optional fraction and an optional exponent; the whole lexeme
// from `start` is then converted, correctly rounded.
Outcome<Number> TextReader::parse_fraction_or_exponent(bool positive, std::size_t start) {
  // Both parts are optional here, since an integer too long for 64 bits also arrives with neither.
  // The grammar is checked by hand because strtod accepts more than JSON does, such as `1.` or
  // hexadecimal.
  if (!at_end() && peek_byte() == '.') {
    ++pos_;
    std::size_t digits = 0;
    while (!at_end() && is_digit(peek_byte())) {
      ++pos_;
      ++digits;
    }
    if (digits == 0) {
      // Text that stops after the point, as in `1.`, is reported as ended early; any other byte
      // there, as in `1.x`, is an invalid number.
      if (at_end()) return failure_at_peek(syntax::kEofValue);
      return failure_at_peek(syntax::kInvalidNumber);
    }
  }
  if (!at_end() && (peek_byte() == 'e' || peek_byte() == 'E')) {
    ++pos_;
    if (!at_end() && (peek_byte() == '+' || peek_byte() == '-')) ++pos_;
    if (at_end()) return failure_here(syntax::kEofValue);
    char c = text_[pos_++];
    if (!is_digit(c)) return failure_here(syntax::kInvalidNumber);
    while (!at_end() && is_digit(peek_byte())) ++pos_;
  }
  // The copy supplies the terminating NUL that strtod needs; text_ is a view and may run straight
  // on into other bytes.
  double f = parse_double_c(std::string(text_.substr(start, pos_ - start)));
  // Too large a magnitude, such as `1e400`, converts to infinity, which JSON cannot express, so it
  // fails. Too small a one just rounds towards zero and is accepted.
  if (std::isinf(f)) return failure_here(syntax::kNumberOutOfRange);
  (void)positive;
  return float_number(f);
}

// Expects pos_ right after the `u`. The result can be any 16-bit unit, surrogates included;
// pairing them is up to the caller.
Outcome<std::uint16_t> TextReader::decode_hex_escape() {
  // With fewer than four bytes left the string cannot be complete, so the end of the text is
  // reported, even if one of the remaining bytes is not a hex digit.
  if (pos_ + 4 > text_.size()) {
    pos_ = text_.size();
    return failure_here(syntax::kEofString);
  }
  int n = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    n = (n << 4) | (h < 0 ? 0 : h);
  }
  // All four bytes are consumed before a bad digit is reported, so the column lies after the whole
  // group and not at the bad digit.
  pos_ += 4;
  if (!ok) return failure_here(syntax::kInvalidEscape);
  return static_cast<std::uint16_t>(n);
}

// Looks ahead over six bytes without moving pos_. A malformed escape also yields nothing, so its
// fault surfaces when parse_escape later reads it in its own right.
std::optional<std::uint16_t> TextReader::trailing_surrogate_next() const {
  if (text_.size() - pos_ < 6 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return std::nullopt;
  int n = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int h = hex_value(text_[pos_ + k]);
    if (h < 0) return std::nullopt;
    n = (n << 4) | h;
  }
  if (n < 0xDC00 || n > 0xDFFF) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

Outcome<void> TextReader::parse_escape(std::string& out) {
  if (at_end()) return failure_here(syntax::kEofString);
  char c = text_[pos_++];
  switch (c) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return failure_here(syntax::kInvalidEscape);
  }
  auto n = decode_hex_escape();
  if (!n) return std::move(n).take_failure();
  // A trailing surrogate met here has no leading one before it, since a proper pair is consumed
  // together further down.
  if (*n >= 0xDC00 && *n <= 0xDFFF) {
    if (!options_.replace_lone_surrogates) return failure_here(syntax::kLoneSurrogate);
    utf8::append(out, utf8::kReplacement);
    return {};
  }
  if (*n < 0xD800 || *n > 0xDBFF) {
    utf8::append(out, *n);
    return {};
  }
  if (options_.replace_lone_surrogates) {
    // Whatever follows a leading surrogate that is not its partner is read on its own.
    std::optional<std::uint16_t> n2 = trailing_surrogate_next();
    if (!n2) {
      utf8::append(out, utf8::kReplacement);
      return {};
    }
    pos_ += 6;
    utf8::append(out, surrogate_pair(*n, *n2));
    return {};
  }
  // A leading surrogate: a trailing one must follow at once.
  if (at_end()) return failure_here(syntax::kEofString);
  // The unexpected byte is consumed first so that the failure's column counts it; the same holds
  // for the `u` check below.
  if (peek_byte() != '\\') {
    ++pos_;
    return failure_here(syntax::kEndOfHexEscape);
  }
  ++pos_;
  if (at_end()) return failure_here(syntax::kEofString);
  if (peek_byte() != 'u') {
    ++pos_;
    return failure_here(syntax::kEndOfHexEscape);
  }
  ++pos_;
  auto n2 = decode_hex_escape();
  if (!n2) return std::move(n2).take_failure();
  if (*n2 < 0xDC00 || *n2 > 0xDFFF) return failure_here(syntax::kLoneSurrogate);
  utf8::append(out, surrogate_pair(*n, *n2));
  return {};
}

namespace {
// Wipes a partly read string when reading fails (strings may hold secrets).
struct WipeUnlessKept {
  std::string& s;
  // Set only once the string has passed every check, so each early return, including those added
  // later, wipes by default.
  bool keep = false;
  ~WipeUnlessKept() {
    if (keep) return;
    // Growing to the capacity brings the spare bytes of the buffer into range without
    // reallocating, so leftovers beyond the current size are cleared as well. explicit_bzero is
    // used because a plain memset before destruction may be optimized away.
    s.resize(s.capacity());
    explicit_bzero(s.data(), s.size());
  }
};
}  // namespace

// Expects pos_ right after the opening quote and leaves it right after the closing one. Raw
// stretches are copied in one piece and only escapes are handled one by one.
Outcome<std::string> TextReader::parse_string_body() {
  // Room for the whole string at once (unescaping never lengthens it), so that no copy of the
  // text is left behind by growth.
  std::size_t j = pos_;
  while (j < text_.size() && text_[j] != '"') j += text_[j] == '\\' ? 2 : 1;
  std::string out;
  // The scan steps two bytes over a backslash, so it can end one past the text when the last byte
  // is a backslash; the minimum corrects that.
  out.reserve(std::min(j, text_.size()) - pos_);
  // Declared after `out`, so it is destroyed first and the string it refers to still exists when
  // it wipes.
  WipeUnlessKept guard{out};
  // Start of the raw bytes not yet copied. It must be moved past each escape, or the escape's
  // source text would be copied into the result too.
  std::size_t run = pos_;
  for (;;) {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) break;
      ++pos_;
    }
    if (at_end()) return failure_here(syntax::kEofString);
    char c = text_[pos_];
    if (c == '"') {
      out.append(text_.substr(run, pos_ - run));
      ++pos_;
      // Raw bytes were copied unchecked, so the finished string is checked in one pass. A failure
      // is therefore placed after the closing quote, not at the bad byte.
      if (!utf8::valid(out)) return failure_here(syntax::kInvalidCodePoint);
      guard.keep = true;
      return out;
    }
    if (c == '\\') {
      out.append(text_.substr(run, pos_ - run));
      ++pos_;
      if (auto e = parse_escape(out); !e) return std::move(e).take_failure();
      run = pos_;
      continue;
    }
    // The control character counts as read. For a raw newline this puts the failure on the next
    // line at column 0.
    ++pos_;
    return failure_here(syntax::kControlCharacter);
  }
}

// Reads the unexpected scalar in full so the message can name it, which means a syntax fault
// inside that value is reported in place of the type fault. Arrays and objects are named by their
// kind alone and their bracket stays unread.
Failure TextReader::invalid_type_next(std::string_view expected) {
  std::optional<char> peek = skip_whitespace();
  // The end of the text is mapped to NUL, which matches no case and ends in the expected-value
  // failure.
  char c = peek ? *peek : '\0';
  Failure f;
  switch (c) {
    case 'n': {
      ++pos_;
      if (auto e = parse_ident("ull"); !e) return std::move(e).take_failure();
      f = invalid_type("null", expected);
      break;
    }
    case 't': {
      ++pos_;
      if (auto e = parse_ident("rue"); !e) return std::move(e).take_failure();
      f = invalid_type("boolean `true`", expected);
      break;
    }
    case 'f': {
      ++pos_;
      if (auto e = parse_ident("alse"); !e) return std::move(e).take_failure();
      f = invalid_type("boolean `false`", expected);
      break;
    }
    case '"': {
      ++pos_;
      auto s = parse_string_body();
      if (!s) return std::move(s).take_failure();
      f = invalid_type(describe_string(*s), expected);
      break;
    }
    case '[': f = invalid_type("sequence", expected); break;
    case '{': f = invalid_type("map", expected); break;
    default:
      if (c == '-' || is_digit(c)) {
        auto n = parse_any_number();
        if (!n) return std::move(n).take_failure();
        f = invalid_type(n->describe(), expected);
        break;
      }
      return failure_at_peek(syntax::kExpectedValue);
  }
  return fix(std::move(f));
}

Outcome<std::string> TextReader::read_string(std::string_view expected) {
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofValue);
  if (*peek != '"') return invalid_type_next(expected);
  ++pos_;
  return parse_string_body();
}

Outcome<bool> TextReader::read_bool(std::string_view expected) {
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofValue);
  if (*peek == 't') {
    ++pos_;
    if (auto e = parse_ident("rue"); !e) return std::move(e).take_failure();
    return true;
  }
  if (*peek == 'f') {
    ++pos_;
    if (auto e = parse_ident("alse"); !e) return std::move(e).take_failure();
    return false;
  }
  return invalid_type_next(expected);
}

// Returns the number in whatever kind it was written, so a caller wanting a certain integer type
// has to check the kind and range itself.
Outcome<Number> TextReader::read_number(std::string_view expected) {
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofValue);
  if (*peek == '-' || is_digit(*peek)) return parse_any_number();
  return invalid_type_next(expected);
}

// The result is an index into `names`, so reordering that list changes what callers receive.
// Matching is exact, and the first of two equal names wins.
Outcome<std::size_t> TextReader::read_variant(std::span<const std::string_view> names,
                                              std::string_view expected) {
  auto s = read_string(expected);
  if (!s) return std::move(s).take_failure();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (*s == names[i]) return i;
  return fix(unknown_variant(*s, names));
}

// False means that at most whitespace was consumed and the value is still to be read; it is also
// the answer at the end of the text, where the next read reports the fault. Once an `n` is seen,
// anything but `null` is a failure.
Outcome<bool> TextReader::read_null_if_next() {
  std::optional<char> peek = skip_whitespace();
  if (peek != 'n') return false;
  ++pos_;
  if (auto e = parse_ident("ull"); !e) return std::move(e).take_failure();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Containers
// ---------------------------------------------------------------------------------------------

Outcome<void> TextReader::end_object() {
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofObject);
  if (*peek == '}') {
    ++pos_;
    return {};
  }
  if (*peek == ',') return failure_at_peek(syntax::kTrailingComma);
  return failure_at_peek(syntax::kTrailingCharacters);
}

Outcome<void> TextReader::end_array() {
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofList);
  if (*peek == ']') {
    ++pos_;
    return {};
  }
  if (*peek == ',') {
    ++pos_;
    // Looks past the comma to tell `,]` from further elements that were left unread; the latter
    // count as trailing characters.
    if (skip_whitespace() == ']') return failure_at_peek(syntax::kTrailingComma);
    return failure_at_peek(syntax::kTrailingCharacters);
  }
  return failure_at_peek(syntax::kTrailingCharacters);
}

// Gives the next name, or an empty optional at the closing brace, which stays in place for
// end_object. Each name's value must be read or skipped before the next call, because a comma or
// brace is expected then.
Outcome<std::optional<std::string>> ObjectAccess::next_key() {
  std::optional<char> peek = r_.skip_whitespace();
  if (peek == '}') return std::optional<std::string>();
  if (peek == ',' && !first_) {
    ++r_.pos_;
    peek = r_.skip_whitespace();
  } else if (peek) {
    // Before the first member a comma is not accepted as a separator: `{,` falls through to the
    // check below and fails because a name must be a string.
    if (!first_) return r_.failure_at_peek(syntax::kExpectedObjectCommaOrEnd);
    first_ = false;
  } else {
    return r_.failure_at_peek(syntax::kEofObject);
  }
  if (!peek) return r_.failure_at_peek(syntax::kEofValue);
  if (*peek == '"') {
    ++r_.pos_;
    auto key = r_.parse_string_body();
    if (!key) return std::move(key).take_failure();
    return std::optional<std::string>(std::move(*key));
  }
  // Reached only after a comma, since a brace without one has already returned above.
  if (*peek == '}') return r_.failure_at_peek(syntax::kTrailingComma);
  return r_.failure_at_peek(syntax::kKeyMustBeString);
}

// Consumes the colon, so it must run exactly once between next_key and reading the value; the
// value helpers below call it themselves.
Outcome<void> ObjectAccess::begin_value() {
  std::optional<char> peek = r_.skip_whitespace();
  if (!peek) return r_.failure_at_peek(syntax::kEofObject);
  if (*peek != ':') return r_.failure_at_peek(syntax::kExpectedColon);
  ++r_.pos_;
  return {};
}

Outcome<Value> ObjectAccess::value_any() {
  if (auto colon = begin_value(); !colon) return std::move(colon).take_failure();
  return r_.read_value();
}

Outcome<void> ObjectAccess::skip_value() {
  if (auto colon = begin_value(); !colon) return std::move(colon).take_failure();
  return r_.skip_value();
}

Outcome<std::size_t> ObjectAccess::value_variant(std::span<const std::string_view> names,
                                                 std::string_view expected) {
  if (auto colon = begin_value(); !colon) return std::move(colon).take_failure();
  return r_.read_variant(names, expected);
}

// On true, pos_ stands at the element's first byte and the element must be read before the next
// call, which otherwise fails for want of a comma. In `[,1]` this still returns true, and reading
// the element reports the stray comma.
Outcome<bool> ArrayAccess::next() {
  std::optional<char> peek = r_.skip_whitespace();
  if (peek == ']') return false;
  if (peek == ',' && !first_) {
    ++r_.pos_;
    peek = r_.skip_whitespace();
  } else if (peek) {
    if (!first_) return r_.failure_at_peek(syntax::kExpectedListCommaOrEnd);
    first_ = false;
  } else {
    return r_.failure_at_peek(syntax::kEofList);
  }
  if (!peek) return r_.failure_at_peek(syntax::kEofValue);
  if (*peek == ']') return r_.failure_at_peek(syntax::kTrailingComma);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Any value
// ---------------------------------------------------------------------------------------------

Outcome<Value> TextReader::read_array_value() {
  return read_container<Value>("", refuse, [&](ArrayAccess& arr) -> Outcome<Value> {
    Value out = Value::array();
    for (;;) {
      auto more = arr.next();
      if (!more) return std::move(more).take_failure();
      if (!*more) return out;
      auto v = read_value();
      if (!v) return v;
      out.push_back(std::move(*v));
    }
  });
}

Outcome<Value> TextReader::read_object_value() {
  return read_container<Value>("", [&](ObjectAccess& obj) -> Outcome<Value> {
    // Members are gathered first so that their number is known before the object is built, which
    // the full reservation below depends on.
    std::vector<std::pair<std::string, Value>> members;
    for (;;) {
      auto key = obj.next_key();
      if (!key) return std::move(key).take_failure();
      if (!*key) break;
      auto v = obj.value_any();
      if (!v) return v;
      members.emplace_back(std::move(**key), std::move(*v));
    }
    // A name given twice keeps its first place and takes the last value.
    Value out = Value::object();
    // The underlying vector: its own index operator, and no search per insertion. Reserved in
    // full so that the index's views of the stored names stay valid.
    auto& map = static_cast<Value::object_t::Container&>(out.get_ref<Value::object_t&>());
    map.reserve(members.size());
    // Maps a name to its place in `map`. The keys are views into the stored names, and short names
    // live inside the string objects themselves, so a reallocation of the vector would leave them
    // dangling.
    std::unordered_map<std::string_view, std::size_t> index;
    // For up to 16 members a linear scan does without hashing and allocation; beyond that the
    // index keeps the duplicate search from growing with the square of the member count.
    const bool use_index = members.size() > 16;
    for (auto& [k, v] : members) {
      std::optional<std::size_t> found;
      if (use_index) {
        if (auto it = index.find(k); it != index.end()) found = it->second;
      } else {
        for (std::size_t i = 0; i < map.size(); ++i)
          if (map[i].first == k) {
            found = i;
            break;
          }
      }
      if (found) {
        // Only the value is replaced: `{"a":1,"b":2,"a":3}` becomes `a` = 3 followed by `b` = 2.
        map[*found].second = std::move(v);
      } else {
        map.emplace_back(k, std::move(v));
        if (use_index) index.emplace(map.back().first, map.size() - 1);
      }
    }
    return out;
  }, refuse);
}

// Picks the reader by the first byte and recurses through the two container readers. Whatever
// follows the value stays unread, so a caller that wants the whole text must also call end().
Outcome<Value> TextReader::read_value() {
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofValue);
  switch (*peek) {
    case 'n':
      ++pos_;
      if (auto e = parse_ident("ull"); !e) return std::move(e).take_failure();
      return Value(nullptr);
    case 't':
      ++pos_;
      if (auto e = parse_ident("rue"); !e) return std::move(e).take_failure();
      return Value(true);
    case 'f':
      ++pos_;
      if (auto e = parse_ident("alse"); !e) return std::move(e).take_failure();
      return Value(false);
    case '"': {
      ++pos_;
      auto s = parse_string_body();
      if (!s) return std::move(s).take_failure();
      return Value(std::move(*s));
    }
    case '[': return read_array_value();
    case '{': return read_object_value();
    default:
      if (*peek == '-' || is_digit(*peek)) {
        auto n = parse_any_number();
        if (!n) return std::move(n).take_failure();
        return value_of(*n);
      }
      return failure_at_peek(syntax::kExpectedValue);
  }
}

// Skipping checks the syntax only: numbers are not converted (so no range failure), escapes
// are checked for their form (\u and four hex digits, surrogates not paired), raw string bytes
// are not checked for UTF-8, and nesting has no limit (an explicit stack, no recursion).
Outcome<void> TextReader::skip_integer() {
  // The caller has already consumed a minus sign. Here the end of the text reads as NUL and gives
  // an invalid number, whereas parse_integer reports that the text ended.
  char c = at_end() ? '\0' : text_[pos_++];
  if (c == '0') {
    if (!at_end() && is_digit(peek_byte())) return failure_at_peek(syntax::kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (!at_end() && is_digit(peek_byte())) ++pos_;
  } else {
    return failure_here(syntax::kInvalidNumber);
  }
  if (!at_end() && peek_byte() == '.') {
    ++pos_;
    bool digit = false;
    while (!at_end() && is_digit(peek_byte())) {
      ++pos_;
      digit = true;
    }
    if (!digit) return failure_at_peek(syntax::kInvalidNumber);
  }
  if (!at_end() && (peek_byte() == 'e' || peek_byte() == 'E')) {
    ++pos_;
    if (!at_end() && (peek_byte() == '+' || peek_byte() == '-')) ++pos_;
    char d = at_end() ? '\0' : text_[pos_++];
    if (!is_digit(d)) return failure_here(syntax::kInvalidNumber);
    while (!at_end() && is_digit(peek_byte())) ++pos_;
  }
  return {};
}

// Mirrors the scan in parse_string_body but stores nothing, so there is no buffer to wipe. It too
// starts after the opening quote and ends after the closing one.
Outcome<void> TextReader::skip_string_body() {
  for (;;) {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) break;
      ++pos_;
    }
    if (at_end()) return failure_here(syntax::kEofString);
    char c = text_[pos_++];
    if (c == '"') return {};
    if (c != '\\') return failure_here(syntax::kControlCharacter);
    if (at_end()) return failure_here(syntax::kEofString);
    switch (text_[pos_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        auto n = decode_hex_escape();
        if (!n) return std::move(n).take_failure();
        break;
      }
      default: return failure_here(syntax::kInvalidEscape);
    }
  }
}

Outcome<void> TextReader::skip_value() {
  // Holds one byte per enclosing container. The innermost one is taken out into `frame` while the
  // bytes after a value are examined, and pushed back when another value in it follows.
  std::string stack;  // the open brackets
  for (;;) {
    // One value.
    std::optional<char> peek = skip_whitespace();
    if (!peek) return failure_at_peek(syntax::kEofValue);
    char opened = 0;
    switch (*peek) {
      case 'n': ++pos_; if (auto e = parse_ident("ull"); !e) return e; break;
      case 't': ++pos_; if (auto e = parse_ident("rue"); !e) return e; break;
      case 'f': ++pos_; if (auto e = parse_ident("alse"); !e) return e; break;
      case '"': ++pos_; if (auto e = skip_string_body(); !e) return e; break;
      case '[': case '{': opened = *peek; ++pos_; break;
      default:
        if (*peek == '-') {
          ++pos_;
        } else if (!is_digit(*peek)) {
          return failure_at_peek(syntax::kExpectedValue);
        }
        if (auto e = skip_integer(); !e) return e;
    }
    // What follows it: closing brackets, then a comma (or the start of the first element).
    char frame;
    // Tells whether a value has just ended in `frame`. A comma is valid only then, while the first
    // element is valid only right after the opening bracket.
    bool after_value;
    if (opened) {
      frame = opened;
      after_value = false;
    } else if (!stack.empty()) {
      frame = stack.back();
      stack.pop_back();
      after_value = true;
    } else {
      return {};
    }
    // Several containers can close in a row. For `[1,{"a":2}]` the brace after 2 pops back to `[`,
    // and the bracket then finds the stack empty, which ends the skip.
    for (;;) {
      std::optional<char> p = skip_whitespace();
      if (!p) return failure_at_peek(frame == '[' ? syntax::kEofList : syntax::kEofObject);
      // The byte after the comma is not checked here, so `[1,]` fails at the top of the loop as a
      // missing value and `{"a":1,}` fails below as a key that is not a string.
      if (*p == ',' && after_value) {
        ++pos_;
        break;
      }
      if ((*p == ']' && frame == '[') || (*p == '}' && frame == '{')) {
        ++pos_;
        if (stack.empty()) return {};
        frame = stack.back();
        stack.pop_back();
        // The container just closed is itself a finished value of the one around it.
        after_value = true;
        continue;
      }
      if (after_value)
        return failure_at_peek(frame == '[' ? syntax::kExpectedListCommaOrEnd : syntax::kExpectedObjectCommaOrEnd);
      break;
    }
    // In an object the name and colon are consumed here, so the top of the loop always stands
    // before a value, whatever the container.
    if (frame == '{') {
      std::optional<char> k = skip_whitespace();
      if (!k) return failure_at_peek(syntax::kEofObject);
      if (*k != '"') return failure_at_peek(syntax::kKeyMustBeString);
      ++pos_;
      if (auto e = skip_string_body(); !e) return e;
      std::optional<char> colon = skip_whitespace();
      if (!colon) return failure_at_peek(syntax::kEofObject);
      if (*colon != ':') return failure_at_peek(syntax::kExpectedColon);
      ++pos_;
    }
    stack.push_back(frame);
  }
}

// ---------------------------------------------------------------------------------------------
// Whole text
// ---------------------------------------------------------------------------------------------

Outcome<Value> parse_outcome(std::string_view text, ReadOptions options) {
  TextReader r(text, options);
  auto v = r.read_value();
  if (!v) return v;
  // A complete value is not enough: in `1 2` the second number makes the whole parse fail at
  // column 3, and the value already read is dropped.
  if (auto end = r.end(); !end) return std::move(end).take_failure();
  return v;
}

tavrin::Result<Value> parse(std::string_view text, ReadOptions options) {
  return parse_outcome(text, options).result();
}

}  // namespace tavrin::json
