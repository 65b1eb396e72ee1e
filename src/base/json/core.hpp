#pragma once
// Core of the JSON foundation: Value, Failure/Outcome, whole-text parse, writers, descriptions.
// Include "base/json/json.hpp" rather than this header.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/common/result.hpp"

namespace tavrin::json {

using Value = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------------------------

struct Position {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // bytes read on that line
  friend bool operator==(const Position&, const Position&) = default;
};

struct Failure {
  std::string message;
  std::optional<Position> at;  // none for failures found in a Value (no text behind it)

  // The message, or "{message} at line {L} column {C}" when the position is known.
  std::string text() const;
};

// Builders of the standard messages (position-less; a text reader adds the position).
Failure invalid_type(std::string_view found, std::string_view expected);   // found: see describe()
Failure invalid_value(std::string_view found, std::string_view expected);
Failure invalid_length(std::size_t length, std::string_view expected);
Failure missing_field(std::string_view name);
Failure duplicate_field(std::string_view name);
// "unknown variant `{got}`, expected {one_of(names)}" ("there are no variants" when empty).
Failure unknown_variant(std::string_view got, std::span<const std::string_view> names);
// A list of names: "`a`" for one, "`a` or `b`" for two, "one of `a`, `b`, `c`" for more.
std::string one_of(std::span<const std::string_view> names);
// "1 element in sequence", "3 elements in sequence".
std::string elements_in_sequence(std::size_t count);

// Outcome<T>: a value or a Failure. The composable result of the reader and decoders; turn it
// into the code base's Result<T> (error = Failure::text()) with .result().
template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Outcome(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}    // NOLINT
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Failure> &&
                                              !std::is_same_v<std::decay_t<U>, Outcome>>>
  Outcome(U&& u) : v_(std::in_place_index<0>, T(std::forward<U>(u))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Failure& failure() const& { return std::get<1>(v_); }
  Failure take_failure() && { return std::get<1>(std::move(v_)); }

  tavrin::Result<T> result() && {
    if (ok()) return tavrin::Result<T>(std::move(*this).value());
    return tavrin::err(failure().text());
  }

 private:
  std::variant<T, Failure> v_;
};

template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure f) : f_(std::move(f)) {}  // NOLINT
  bool ok() const { return !f_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const& { return *f_; }
  Failure take_failure() && { return std::move(*f_); }
  tavrin::Status result() && {
    if (ok()) return {};
    return tavrin::err(f_->text());
  }

 private:
  std::optional<Failure> f_;
};

// ---------------------------------------------------------------------------------------------
// Reading a whole text
// ---------------------------------------------------------------------------------------------

// Reads `text` as exactly one JSON value with optional whitespace (space, tab, line feed,
// carriage return) around it. Strict RFC 8259: no trailing commas, no leading zeros, no lone
// surrogate escapes ("\ud800"), no control characters in strings, valid UTF-8 only; at most 127
// nested arrays/objects (a 128th level fails with "recursion limit exceeded"). Numbers: a
// non-negative integer that fits 64 bits is number_unsigned, a negative one that fits int64 is
// number_integer; fractions, exponents, "-0" and integers outside both ranges are floats. A
// member given twice keeps its first place and its last value. Errors carry the position.
//
// ReadOptions loosens one rule for texts that come from JavaScript: a \u escape of a surrogate
// without its partner (a lone leading one, a lone trailing one, a reversed pair) reads as U+FFFD.
// JSON.stringify writes such escapes for a string cut inside a surrogate pair, and U+FFFD is what
// TextEncoder makes of that string. Texts with a fixed meaning (stored files, signed events, peer
// messages) stay strict: replacing a character there would change what was written or signed.
struct ReadOptions {
  bool replace_lone_surrogates = false;
};
tavrin::Result<Value> parse(std::string_view text, ReadOptions options = {});
Outcome<Value> parse_outcome(std::string_view text, ReadOptions options = {});

// ---------------------------------------------------------------------------------------------
// Describing a found value
// ---------------------------------------------------------------------------------------------

// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "null",
// "sequence", "map" (a binary value: "byte array").
std::string describe(const Value& v);
std::string describe_unsigned(std::uint64_t v);
std::string describe_signed(std::int64_t v);
std::string describe_float(double v);
// "string " + the text quoted, with \" \\ \t \r \n \0 escaped and other unprintable characters
// (C0/C1 controls, DEL, line/paragraph separators, format characters) written as \u{hex}.
std::string describe_string(std::string_view s);

// The shortest decimal form that reads back as the same double: a decimal point is always
// shown for numbers written without exponent ("1.0", "0.001", "1234.5",
// "1000000000000000.0"); from 1e16 up and below 1e-5 the form is "1e16", "1.5e-7", "-2.5e300".
// Zero is "0.0" or "-0.0"; the non-finite values are "NaN", "inf", "-inf".
std::string format_float(double v);

// ---------------------------------------------------------------------------------------------
// Writers (never throw; invalid UTF-8 inside strings is written as U+FFFD per bad sequence)
// ---------------------------------------------------------------------------------------------

// Compact, no whitespace, object keys in insertion order. Strings escape only \" \\ \b \f \n \r
// \t and the other characters below 0x20 as \u00xx (lower-case hex); everything else ("/",
// DEL, U+2028, all non-ASCII) is written as it is. Integers in decimal, floats by
// format_float, non-finite floats as null.
std::string dump(const Value& v);
// Compact, with the keys of every object (recursively) sorted by the bytes of their names.
std::string dump_sorted(const Value& v);
// Indented by two spaces per level, "key": value, one member/element per line, "{}"/"[]" when
// empty, no line feed at the end:
//   {
//     "a": "b",
//     "c": [
//       1
//     ]
//   }
std::string dump_pretty(const Value& v);

enum class Style { Compact, Sorted, Pretty };  // dump, dump_sorted, dump_pretty

// The exact number of bytes the writer produces for v.
std::size_t dump_size(const Value& v, Style style = Style::Compact);
// Appends the text of v to `out`, reserving the exact room first so that `out` is not
// reallocated while it is written: no stray copy of secret text is left in freed memory.
void dump_into(std::string& out, const Value& v, Style style = Style::Compact);
// Overwrites every string (and binary) value held in v with zeros and empties it; member names
// are left as they are. For values that held secret material, before they are released.
void wipe_strings(Value& v);

// The string written as a JSON string literal (quotes included), escaped as dump() does.
std::string quote(std::string_view s);
void append_quoted(std::string& out, std::string_view s);
// The same without the quotes: what goes between them (for a string written in parts).
void append_escaped(std::string& out, std::string_view s);

}  // namespace tavrin::json

