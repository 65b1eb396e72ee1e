#pragma once
// TextReader: a pull reader over one JSON text, for typed decoding with exact failure texts and
// positions. Include "base/json/json.hpp" rather than this header.
//
// Every read skips whitespace first, then reads one whole value (or one step of an object or
// array). Failures found by the reader itself (syntax, kinds of values) carry the position where
// reading stopped. A failure made by the caller inside a container body (missing_field,
// duplicate_field, invalid_length, ...) has no position; read_container() gives it the position
// reached when the body returned, after reading on to the closing bracket where that is possible.
// So, for a record read from text:
//   - "duplicate field `x`" stands after the second member's name, before its value is read;
//   - "missing field `x`" stands after the closing brace;
//   - "invalid type: ..." / "invalid value: ..." stand after the offending value (for an array
//     or object found where something else was expected: before its opening bracket);
//   - "invalid length N, expected ..." stands after the closing bracket.
//
// Example, a record with the tag anywhere (two-phase reading; decode.hpp offers this ready-made
// as read_tagged):
//
//   json::TextReader r(text);
//   auto head = r.read_container<Head>("internally tagged enum Msg",
//       [&](json::ObjectAccess& obj) -> json::Outcome<Head> {
//         Head h;
//         for (;;) {
//           auto key = obj.next_key();
//           if (!key) return std::move(key).take_failure();
//           if (!*key) break;                                   // closing brace
//           if (**key == "type") {
//             if (h.tag) return json::duplicate_field("type");  // before the value is looked at
//             auto tag = obj.value_variant(kTags);              // "variant identifier"
//             if (!tag) return std::move(tag).take_failure();
//             h.tag = *tag;
//           } else {
//             auto v = obj.value_any();                         // stored, looked at later
//             if (!v) return std::move(v).take_failure();
//             h.members.emplace_back(std::move(**key), std::move(*v));
//           }
//         }
//         if (!h.tag) return json::missing_field("type");
//         return h;
//       },
//       [&](json::ArrayAccess& arr) -> json::Outcome<Head> { ... arr.next(), arr.reader() ... });
//   ... phase 2 from h.members with json::Record::from_members (no positions) ...
//   auto end = r.end();                                         // "trailing characters"
#include "base/json/core.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tavrin::json {

class ObjectAccess;
class ArrayAccess;

// A number token as read: classification decides the found-value description.
struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;  // Kind::Unsigned
  std::int64_t i = 0;   // Kind::Signed (always negative when read from text)
  double f = 0;         // Kind::Float
  std::string describe() const;
};

// Marker for read_container(): this form (object or array) is not accepted.
struct Refuse {};
inline constexpr Refuse refuse{};

// Names of the standard message texts of the reader.
namespace syntax {
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace syntax

class TextReader {
 public:
  // 127 levels of arrays/objects may be open at once; opening a 128th fails.
  static constexpr int kMaxDepth = 127;

  explicit TextReader(std::string_view text, ReadOptions options = {}) : text_(text), options_(options) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // --- Where reading stands
  std::size_t offset() const { return pos_; }  // bytes read so far
  Position position() const;                   // after the bytes read so far
  Position peek_position() const;              // one byte further (the byte looked at)
  Failure failure_here(std::string_view message) const;     // at position()
  Failure failure_at_peek(std::string_view message) const;  // at peek_position()
  // Gives a position-less failure the current position; a positioned one is returned as is.
  Failure fix(Failure f) const;

  // Skips whitespace and returns the next byte without reading it; none at the end.
  std::optional<char> skip_whitespace();
  // Only whitespace may follow: else "trailing characters" (at the first such byte, included).
  Outcome<void> end();

  // --- Whole values (each skips leading whitespace)
  Outcome<Value> read_value();  // any value (depth limit applies)
  // Passes over one value, keeping nothing, as a record does with members it does not name:
  // only the syntax is checked (numbers are not converted, so 1e400 passes; escapes are checked
  // for their form, surrogates are not paired; raw bytes are not checked for UTF-8) and nesting
  // has no limit. A bracket closed right after a comma fails with "expected value".
  Outcome<void> skip_value();
  Outcome<std::string> read_string(std::string_view expected = "a string");
  Outcome<bool> read_bool(std::string_view expected = "a boolean");
  // A number, classified; anything else fails with invalid type and `expected`.
  Outcome<Number> read_number(std::string_view expected);
  // A string equal to one of `names` (exact bytes); gives its index. Another string: "unknown
  // variant"; another kind of value: invalid type with `expected`.
  Outcome<std::size_t> read_variant(std::span<const std::string_view> names,
                                    std::string_view expected = "variant identifier");
  // Reads `null` when it comes next (true); anything else is left unread (false).
  Outcome<bool> read_null_if_next();
  // The failure for a value of the wrong kind coming next: a scalar is read to be described (a
  // syntax fault in it wins), an array or object is left unread and named "sequence"/"map".
  Failure invalid_type_next(std::string_view expected);

  // --- Containers
  // Reads the next value as an object (on_object(ObjectAccess&)) or an array
  // (on_array(ArrayAccess&)); pass json::refuse for a form that is not accepted. Anything else
  // fails with invalid type and `expected`. Both bodies return Outcome<T>. The closing bracket
  // is read here after the body: text left before it fails with "trailing characters" (or
  // "trailing comma"). A position-less failure of the body gets the position reached (see top).
  template <class T, class OnObject, class OnArray>
  Outcome<T> read_container(std::string_view expected, OnObject&& on_object, OnArray&& on_array);

 private:
  friend class ObjectAccess;
  friend class ArrayAccess;

  Position position_of(std::size_t index) const;
  bool at_end() const { return pos_ >= text_.size(); }
  char peek_byte() const { return text_[pos_]; }

  Outcome<void> parse_ident(std::string_view rest);
  Outcome<Number> parse_integer(bool positive, std::size_t start);
  Outcome<Number> parse_number(bool positive, std::uint64_t significand, std::size_t start);
  Outcome<Number> parse_fraction_or_exponent(bool positive, std::size_t start);
  Outcome<Number> parse_any_number();  // at '-' or a digit
  Outcome<std::string> parse_string_body();  // after the opening quote
  Outcome<void> parse_escape(std::string& out);
  Outcome<void> skip_integer();      // at '-'-less digits
  Outcome<void> skip_string_body();  // after the opening quote
  Outcome<std::uint16_t> decode_hex_escape();
  std::optional<std::uint16_t> trailing_surrogate_next() const;  // a whole \uDCxx escape next
  Outcome<void> end_object();
  Outcome<void> end_array();
  bool enter();  // false when the depth limit is reached
  void leave() { ++remaining_depth_; }
  Outcome<Value> read_object_value();
  Outcome<Value> read_array_value();

  std::string_view text_;
  ReadOptions options_;
  std::size_t pos_ = 0;
  int remaining_depth_ = kMaxDepth + 1;
};

// The members of an object being read. After each key, exactly one value must be read (value*,
// or begin_value() and then one read on reader()).
class ObjectAccess {
 public:
  explicit ObjectAccess(TextReader& r) : r_(r) {}
  // The next member's name, or none at the closing brace (left for read_container to read).
  Outcome<std::optional<std::string>> next_key();
  // Reads the colon after a name; the value is to be read next, on reader().
  Outcome<void> begin_value();
  template <class T>
  Outcome<T> value();  // begin_value() + Decode<T>::from_text
  Outcome<Value> value_any();
  Outcome<void> skip_value();
  Outcome<std::size_t> value_variant(std::span<const std::string_view> names,
                                     std::string_view expected = "variant identifier");
  TextReader& reader() { return r_; }

 private:
  TextReader& r_;
  bool first_ = true;
};

// The elements of an array being read.
class ArrayAccess {
 public:
  explicit ArrayAccess(TextReader& r) : r_(r) {}
  // True when another element follows (it is to be read next, on reader()); false at the
  // closing bracket (left for read_container to read).
  Outcome<bool> next();
  template <class T>
  Outcome<std::optional<T>> element();  // next() + Decode<T>::from_text; none at the end
  TextReader& reader() { return r_; }

 private:
  TextReader& r_;
  bool first_ = true;
};

template <class T, class OnObject, class OnArray>
Outcome<T> TextReader::read_container(std::string_view expected, OnObject&& on_object,
                                      OnArray&& on_array) {
  constexpr bool kObject = !std::is_same_v<std::decay_t<OnObject>, Refuse>;
  constexpr bool kArray = !std::is_same_v<std::decay_t<OnArray>, Refuse>;
  std::optional<char> peek = skip_whitespace();
  if (!peek) return failure_at_peek(syntax::kEofValue);
  if constexpr (kObject) {
    if (*peek == '{') {
      if (!enter()) return failure_at_peek(syntax::kRecursionLimit);
      ++pos_;
      ObjectAccess access(*this);
      Outcome<T> ret = on_object(access);
      leave();
      Outcome<void> closed = end_object();  // read even after a failure: it moves the position
      if (!ret.ok()) return fix(std::move(ret).take_failure());
      if (!closed.ok()) return std::move(closed).take_failure();
      return ret;
    }
  }
  if constexpr (kArray) {
    if (*peek == '[') {
      if (!enter()) return failure_at_peek(syntax::kRecursionLimit);
      ++pos_;
      ArrayAccess access(*this);
      Outcome<T> ret = on_array(access);
      leave();
      Outcome<void> closed = end_array();
      if (!ret.ok()) return fix(std::move(ret).take_failure());
      if (!closed.ok()) return std::move(closed).take_failure();
      return ret;
    }
  }
  return invalid_type_next(expected);
}

}  // namespace tavrin::json
