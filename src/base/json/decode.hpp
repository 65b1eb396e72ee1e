#pragma once
// Typed decoding, in two situations with one declaration:
//   from text   (decode_text, Decode<T>::from_text): failures end in " at line L column C";
//   from a Value (decode_value, Decode<T>::from_value): failures carry no position (command
//                arguments, values stored by a first reading phase).
// Include "base/json/json.hpp" rather than this header.
//
// Decode<T> is provided for:
//   std::string                        "a string"
//   bool                               "a boolean"
//   std::uint8_t .. std::uint64_t,     integers with range checks: a number outside the range is
//   std::int8_t .. std::int64_t        "invalid value: integer `N`, expected u16"; a float or any
//                                      other value "invalid type: ..., expected u16"
//   double                             any number ("f64")
//   std::optional<U>                   null -> none; else U (a missing record field -> none)
//   std::vector<U>                     "a sequence"
//   std::map<std::string, U>           "a map" (a name given twice: the last value wins)
//   std::vector<std::pair<std::string, U>>  "a map" keeping member order (and repeats)
//   Value                              any value as it is
//   a record R                         when R has `static const json::Record<R, ...>& json_record()`
// and can be specialised for other types (static from_text(TextReader&), from_value(const Value&)).
//
// Records are declared once:
//
//   struct SignRequest { std::uint16_t kind; std::string content; std::optional<std::uint64_t> at;
//     static const auto& json_record() {
//       static const auto r = json::record<SignRequest>("struct SignRequest",
//           json::field("kind", &SignRequest::kind),
//           json::field("content", &SignRequest::content),
//           json::field_or_default("created_at", &SignRequest::at));
//       return r;
//     }
//   };
//   auto req = json::decode_value<SignRequest>(args["request"]);   // Result<SignRequest>
//   auto file = json::decode_text<Stored>(text);                     // with positions
//
// A record is read from an object (members in any order; members it does not name are skipped
// whatever their value; a named member given twice: "duplicate field `x`" before its value is
// looked at; at the end the first missing field in declaration order: "missing field `x`") or from
// an array of its fields in declaration order (too few: "invalid length N, expected struct X with
// M elements", N being the index of the first missing field; too many: from text "trailing
// characters", from a Value "invalid length N, expected fewer elements in array" with N the
// array's length, or, with ExtraElements::InSequence, "... expected M elements in sequence").
// Anything else: "invalid type: ..., expected struct X".
//
// Field kinds:
//   field(name, &R::m)                required; when m is std::optional, a missing member reads as
//                                     none (a missing array element still fails)
//   field_or(name, &R::m, value)      a missing member or element reads as `value`
//   field_or_default(name, &R::m)     a missing member or element reads as M{}
//   field_with<D>(...), field_or_with<D>(...)   the same with a custom decoder D (static
//                                     from_text / from_value) instead of Decode<M>
// R must be default-constructible; fields are assigned in place.
#include "base/json/reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin::json {

template <class T, class Enable = void>
struct Decode;

// Whole-text decoding: one value, then only whitespace ("trailing characters" otherwise).
template <class T>
Outcome<T> decode_text_outcome(std::string_view text);
template <class T>
tavrin::Result<T> decode_text(std::string_view text) {
  return decode_text_outcome<T>(text).result();
}
template <class T>
tavrin::Result<T> decode_value(const Value& v) {
  return Decode<T>::from_value(v).result();
}

// ---------------------------------------------------------------------------------------------
// Helpers usable by hand-written decoders
// ---------------------------------------------------------------------------------------------

// The number in a Value (an integer held as number_integer but non-negative counts as
// unsigned); none when v is not a number.
std::optional<Number> number_of(const Value& v);

// Range-checked integer from a number; failures are position-less.
template <class Int>
Outcome<Int> integer_from(const Number& n, std::string_view expected);

// The expectation text of an integer type: "u8", "u16", "u32", "u64", "i8", ... "i64".
template <class Int>
constexpr std::string_view integer_expectation();

// A variant name given as a string in a Value: its index in `names`, else "unknown variant".
Outcome<std::size_t> variant_from_value(const Value& v, std::span<const std::string_view> names,
                                        std::string_view expected = "variant identifier");

// An enumeration without data, from a Value: the name as a string, or an object with exactly one
// member named by the variant whose value is null or an empty object. Failures, in this order:
// neither string nor object: invalid type "string or map"; an object of another size: invalid
// value "map", "map with a single key"; an unknown name: "unknown variant" (unless `other` gives
// the index unknown names read as); a member value other than null or {}: invalid type "unit".
Outcome<std::size_t> unit_variant_from_value(const Value& v, std::span<const std::string_view> names,
                                             std::optional<std::size_t> other = std::nullopt);

// How a record read from an array in a Value refuses elements left over.
enum class ExtraElements {
  FewerElementsInArray,  // "invalid length {array length}, expected fewer elements in array"
  InSequence,            // "invalid length {elements}, expected {fields} elements in sequence"
};

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

template <class R, class M, class D>
struct Field {
  std::string_view name;
  M R::*member;
  std::optional<M> fallback;  // value when missing (member or element)
};

template <class R, class M>
Field<R, M, Decode<M>> field(std::string_view name, M R::*member) {
  return {name, member, std::nullopt};
}
template <class D, class R, class M>
Field<R, M, D> field_with(std::string_view name, M R::*member) {
  return {name, member, std::nullopt};
}
template <class R, class M, class V>
Field<R, M, Decode<M>> field_or(std::string_view name, M R::*member, V&& fallback) {
  return {name, member, M(std::forward<V>(fallback))};
}
template <class D, class R, class M, class V>
Field<R, M, D> field_or_with(std::string_view name, M R::*member, V&& fallback) {
  return {name, member, M(std::forward<V>(fallback))};
}
template <class R, class M>
Field<R, M, Decode<M>> field_or_default(std::string_view name, M R::*member) {
  return {name, member, M{}};
}

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};
std::string with_elements(std::string_view what, std::size_t n);
}  // namespace detail

template <class R, class... Fs>
class Record {
 public:
  static constexpr std::size_t kFields = sizeof...(Fs);

  // what: the expectation naming the record, e.g. "struct StoredIdentity"; the length
  // expectation is "{what} with N elements" ("with 1 element").
  Record(std::string_view what, Fs... fields)
      : what_(what), with_n_(detail::with_elements(what, kFields)), fields_(std::move(fields)...) {}

  const std::string& expectation() const { return what_; }
  const std::string& length_expectation() const { return with_n_; }

  // Whole text, with positions.
  tavrin::Result<R> decode_text(std::string_view text) const {
    TextReader r(text);
    Outcome<R> out = from_text(r);
    if (!out) return std::move(out).result();
    Outcome<void> end = r.end();
    if (!end) return tavrin::err(end.failure().text());
    return std::move(out).value();
  }
  tavrin::Result<R> decode_value(const Value& v) const { return from_value(v).result(); }

  Outcome<R> from_text(TextReader& r) const {
    return r.template read_container<R>(
        what_, [&](ObjectAccess& obj) { return object_from_text(obj); },
        [&](ArrayAccess& arr) { return array_from_text(arr); });
  }

  Outcome<R> from_value(const Value& v, ExtraElements extra = ExtraElements::FewerElementsInArray) const {
    if (v.is_object()) {
      const auto& obj = v.template get_ref<const Value::object_t&>();
      return from_members(obj.begin(), obj.end());
    }
    if (v.is_array()) {
      const auto& arr = v.template get_ref<const Value::array_t&>();
      return from_elements(std::span<const Value>(arr.data(), arr.size()), extra);
    }
    return invalid_type(describe(v), what_);
  }

  // Members stored in order (pairs of name and Value; repeats allowed and detected).
  template <class It>
  Outcome<R> from_members(It begin, It end) const {
    R out{};
    std::array<bool, kFields> seen{};
    for (It it = begin; it != end; ++it) {
      const std::string& name = it->first;
      const Value& value = it->second;
      std::optional<Failure> fail;
      bool matched = false;
      for_each_field([&](auto& f, std::size_t idx) {
        if (matched || name != f.name) return;
        matched = true;
        if (seen[idx]) {
          fail = duplicate_field(f.name);
          return;
        }
        using D = field_decoder_t<std::decay_t<decltype(f)>>;
        auto v = D::from_value(value);
        if (!v) {
          fail = std::move(v).take_failure();
          return;
        }
        out.*(f.member) = std::move(*v);
        seen[idx] = true;
      });
      if (fail) return std::move(*fail);
    }
    if (auto missing = fill_missing(out, seen)) return std::move(*missing);
    return out;
  }
  Outcome<R> from_members(const std::vector<std::pair<std::string, Value>>& members) const {
    return from_members(members.begin(), members.end());
  }

  // Elements stored in order: the fields in declaration order.
  Outcome<R> from_elements(std::span<const Value> elements,
                           ExtraElements extra = ExtraElements::FewerElementsInArray) const {
    R out{};
    std::optional<Failure> fail;
    std::size_t taken = 0;
    for_each_field([&](auto& f, std::size_t idx) {
      if (fail) return;
      if (taken >= elements.size()) {
        if (f.fallback) {
          out.*(f.member) = *f.fallback;
        } else {
          fail = invalid_length(idx, with_n_);
        }
        return;
      }
      using D = field_decoder_t<std::decay_t<decltype(f)>>;
      auto v = D::from_value(elements[taken]);
      ++taken;
      if (!v) {
        fail = std::move(v).take_failure();
        return;
      }
      out.*(f.member) = std::move(*v);
    });
    if (fail) return std::move(*fail);
    if (taken < elements.size()) {
      if (extra == ExtraElements::FewerElementsInArray)
        return invalid_length(elements.size(), "fewer elements in array");
      return invalid_length(elements.size(), elements_in_sequence(taken));
    }
    return out;
  }

 private:
  template <class F>
  struct field_decoder;
  template <class RR, class M, class D>
  struct field_decoder<Field<RR, M, D>> {
    using type = D;
  };
  template <class F>
  using field_decoder_t = typename field_decoder<F>::type;

  template <class Fn>
  void for_each_field(Fn&& fn) const {
    for_each_field_impl(fn, std::index_sequence_for<Fs...>{});
  }
  template <class Fn, std::size_t... I>
  void for_each_field_impl(Fn& fn, std::index_sequence<I...>) const {
    (fn(std::get<I>(fields_), I), ...);
  }

  std::optional<Failure> fill_missing(R& out, const std::array<bool, kFields>& seen) const {
    std::optional<Failure> fail;
    for_each_field([&](auto& f, std::size_t idx) {
      if (fail || seen[idx]) return;
      using M = std::decay_t<decltype(out.*(f.member))>;
      if (f.fallback) {
        out.*(f.member) = *f.fallback;
      } else if constexpr (detail::is_optional<M>::value) {
        out.*(f.member) = std::nullopt;
      } else {
        fail = missing_field(f.name);
      }
    });
    return fail;
  }

  Outcome<R> object_from_text(ObjectAccess& obj) const {
    R out{};
    std::array<bool, kFields> seen{};
    for (;;) {
      auto key = obj.next_key();
      if (!key) return std::move(key).take_failure();
      if (!*key) break;
      const std::string& name = **key;
      std::optional<Failure> fail;
      bool matched = false;
      for_each_field([&](auto& f, std::size_t idx) {
        if (matched || name != f.name) return;
        matched = true;
        if (seen[idx]) {
          fail = duplicate_field(f.name);
          return;
        }
        if (auto colon = obj.begin_value(); !colon) {
          fail = std::move(colon).take_failure();
          return;
        }
        using D = field_decoder_t<std::decay_t<decltype(f)>>;
        auto v = D::from_text(obj.reader());
        if (!v) {
          fail = std::move(v).take_failure();
          return;
        }
        out.*(f.member) = std::move(*v);
        seen[idx] = true;
      });
      if (fail) return std::move(*fail);
      if (!matched) {
        if (auto skipped = obj.skip_value(); !skipped) return std::move(skipped).take_failure();
      }
    }
    if (auto missing = fill_missing(out, seen)) return std::move(*missing);
    return out;
  }

  Outcome<R> array_from_text(ArrayAccess& arr) const {
    R out{};
    std::optional<Failure> fail;
    for_each_field([&](auto& f, std::size_t idx) {
      if (fail) return;
      auto more = arr.next();
      if (!more) {
        fail = std::move(more).take_failure();
        return;
      }
      if (!*more) {
        if (f.fallback) {
          out.*(f.member) = *f.fallback;
        } else {
          fail = invalid_length(idx, with_n_);
        }
        return;
      }
      using D = field_decoder_t<std::decay_t<decltype(f)>>;
      auto v = D::from_text(arr.reader());
      if (!v) {
        fail = std::move(v).take_failure();
        return;
      }
      out.*(f.member) = std::move(*v);
    });
    if (fail) return std::move(*fail);
    return out;
  }

  std::string what_;
  std::string with_n_;
  std::tuple<Fs...> fields_;
};

template <class R, class... Fs>
Record<R, Fs...> record(std::string_view what, Fs... fields) {
  return Record<R, Fs...>(what, std::move(fields)...);
}

// ---------------------------------------------------------------------------------------------
// Internally tagged enumerations (a tag member names the variant; the other members are its
// fields), read in two phases
// ---------------------------------------------------------------------------------------------

// Phase 1, from text with positions. The outer value must be an object or an array (else invalid
// type with `expected`, e.g. "internally tagged enum PairingMessage"). Object: members are read
// in order; the member named `tag_name` (after unescaping, exact) is the tag: given twice,
// "duplicate field `type`" before its value is looked at; not a string: invalid type "variant
// identifier"; not one of `tags`: "unknown variant"; every other member is stored with its whole
// value (nesting limit applies); at the closing brace without a tag: "missing field `type`".
// Array: element 0 is the tag (same rules; an empty array: "missing field `type`"), the others
// are stored. All failures carry the position.
struct Tagged {
  std::size_t tag = 0;  // index in `tags`
  bool array_form = false;
  std::vector<std::pair<std::string, Value>> members;  // object form, in order, tag left out
  std::vector<Value> elements;                          // array form, after the tag

  // Phase 2, without positions: the variant's fields from what phase 1 stored. Left-over array
  // elements: "invalid length {n}, expected {k} elements in sequence".
  template <class Rec>
  auto fields(const Rec& rec) const {
    return array_form ? rec.from_elements(elements, ExtraElements::InSequence) : rec.from_members(members);
  }
};
Outcome<Tagged> read_tagged(TextReader& r, std::string_view tag_name, std::span<const std::string_view> tags,
                            std::string_view expected);

// ---------------------------------------------------------------------------------------------
// Decode<T> implementations
// ---------------------------------------------------------------------------------------------

template <>
struct Decode<std::string> {
  static Outcome<std::string> from_text(TextReader& r) { return r.read_string("a string"); }
  static Outcome<std::string> from_value(const Value& v) {
    if (v.is_string()) return v.get_ref<const std::string&>();
    return invalid_type(describe(v), "a string");
  }
};

template <>
struct Decode<bool> {
  static Outcome<bool> from_text(TextReader& r) { return r.read_bool("a boolean"); }
  static Outcome<bool> from_value(const Value& v) {
    if (v.is_boolean()) return v.get<bool>();
    return invalid_type(describe(v), "a boolean");
  }
};

template <class Int>
constexpr std::string_view integer_expectation() {
  static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool> && sizeof(Int) <= 8);
  if constexpr (std::is_unsigned_v<Int>) {
    if constexpr (sizeof(Int) == 1) return "u8";
    else if constexpr (sizeof(Int) == 2) return "u16";
    else if constexpr (sizeof(Int) == 4) return "u32";
    else return "u64";
  } else {
    if constexpr (sizeof(Int) == 1) return "i8";
    else if constexpr (sizeof(Int) == 2) return "i16";
    else if constexpr (sizeof(Int) == 4) return "i32";
    else return "i64";
  }
}

template <class Int>
Outcome<Int> integer_from(const Number& n, std::string_view expected) {
  using Lim = std::numeric_limits<Int>;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u > static_cast<std::uint64_t>(Lim::max())) return invalid_value(n.describe(), expected);
      return static_cast<Int>(n.u);
    case Number::Kind::Signed:
      if constexpr (std::is_unsigned_v<Int>) {
        if (n.i < 0) return invalid_value(n.describe(), expected);
        if (static_cast<std::uint64_t>(n.i) > static_cast<std::uint64_t>(Lim::max()))
          return invalid_value(n.describe(), expected);
      } else {
        if (n.i < static_cast<std::int64_t>(Lim::min()) || n.i > static_cast<std::int64_t>(Lim::max()))
          return invalid_value(n.describe(), expected);
      }
      return static_cast<Int>(n.i);
    case Number::Kind::Float:
      break;
  }
  return invalid_type(n.describe(), expected);
}

template <class Int>
struct Decode<Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool> &&
                                    !std::is_same_v<Int, char>>> {
  static constexpr std::string_view kExpected = integer_expectation<Int>();
  static Outcome<Int> from_text(TextReader& r) {
    auto n = r.read_number(kExpected);
    if (!n) return std::move(n).take_failure();
    auto v = integer_from<Int>(*n, kExpected);
    if (!v) return r.fix(std::move(v).take_failure());
    return v;
  }
  static Outcome<Int> from_value(const Value& v) {
    auto n = number_of(v);
    if (!n) return invalid_type(describe(v), kExpected);
    return integer_from<Int>(*n, kExpected);
  }
};

template <>
struct Decode<double> {
  static double to_double(const Number& n) {
    switch (n.kind) {
      case Number::Kind::Unsigned: return static_cast<double>(n.u);
      case Number::Kind::Signed: return static_cast<double>(n.i);
      case Number::Kind::Float: break;
    }
    return n.f;
  }
  static Outcome<double> from_text(TextReader& r) {
    auto n = r.read_number("f64");
    if (!n) return std::move(n).take_failure();
    return to_double(*n);
  }
  static Outcome<double> from_value(const Value& v) {
    auto n = number_of(v);
    if (!n) return invalid_type(describe(v), "f64");
    return to_double(*n);
  }
};

template <>
struct Decode<Value> {
  static Outcome<Value> from_text(TextReader& r) { return r.read_value(); }
  static Outcome<Value> from_value(const Value& v) { return v; }
};

template <class U>
struct Decode<std::optional<U>> {
  static Outcome<std::optional<U>> from_text(TextReader& r) {
    auto null = r.read_null_if_next();
    if (!null) return std::move(null).take_failure();
    if (*null) return std::optional<U>();
    auto v = Decode<U>::from_text(r);
    if (!v) return std::move(v).take_failure();
    return std::optional<U>(std::move(*v));
  }
  static Outcome<std::optional<U>> from_value(const Value& v) {
    if (v.is_null()) return std::optional<U>();
    auto inner = Decode<U>::from_value(v);
    if (!inner) return std::move(inner).take_failure();
    return std::optional<U>(std::move(*inner));
  }
};

namespace detail {
template <class T>
struct is_string_pair : std::false_type {};
template <class U>
struct is_string_pair<std::pair<std::string, U>> : std::true_type {};
}  // namespace detail

template <class U>
struct Decode<std::vector<U>, std::enable_if_t<!detail::is_string_pair<U>::value>> {
  static Outcome<std::vector<U>> from_text(TextReader& r) {
    return r.read_container<std::vector<U>>("a sequence", refuse,
                                            [&](ArrayAccess& arr) -> Outcome<std::vector<U>> {
                                              std::vector<U> out;
                                              for (;;) {
                                                auto e = arr.template element<U>();
                                                if (!e) return std::move(e).take_failure();
                                                if (!*e) return out;
                                                out.push_back(std::move(**e));
                                              }
                                            });
  }
  static Outcome<std::vector<U>> from_value(const Value& v) {
    if (!v.is_array()) return invalid_type(describe(v), "a sequence");
    std::vector<U> out;
    out.reserve(v.size());
    for (const Value& e : v) {
      auto d = Decode<U>::from_value(e);
      if (!d) return std::move(d).take_failure();
      out.push_back(std::move(*d));
    }
    return out;
  }
};

namespace detail {
template <class Map, class U, class Put>
Outcome<Map> map_from_text(TextReader& r, Put put) {
  return r.read_container<Map>(
      "a map",
      [&](ObjectAccess& obj) -> Outcome<Map> {
        Map out;
        for (;;) {
          auto key = obj.next_key();
          if (!key) return std::move(key).take_failure();
          if (!*key) return out;
          auto v = obj.template value<U>();
          if (!v) return std::move(v).take_failure();
          put(out, std::move(**key), std::move(*v));
        }
      },
      refuse);
}
template <class Map, class U, class Put>
Outcome<Map> map_from_value(const Value& v, Put put) {
  if (!v.is_object()) return invalid_type(describe(v), "a map");
  Map out;
  for (const auto& [k, e] : v.items()) {
    auto d = Decode<U>::from_value(e);
    if (!d) return std::move(d).take_failure();
    put(out, std::string(k), std::move(*d));
  }
  return out;
}
}  // namespace detail

template <class U>
struct Decode<std::map<std::string, U>> {
  using Map = std::map<std::string, U>;
  static void put(Map& m, std::string k, U v) { m.insert_or_assign(std::move(k), std::move(v)); }
  static Outcome<Map> from_text(TextReader& r) { return detail::map_from_text<Map, U>(r, put); }
  static Outcome<Map> from_value(const Value& v) { return detail::map_from_value<Map, U>(v, put); }
};

template <class U>
struct Decode<std::vector<std::pair<std::string, U>>> {
  using Map = std::vector<std::pair<std::string, U>>;
  static void put(Map& m, std::string k, U v) { m.emplace_back(std::move(k), std::move(v)); }
  static Outcome<Map> from_text(TextReader& r) { return detail::map_from_text<Map, U>(r, put); }
  static Outcome<Map> from_value(const Value& v) { return detail::map_from_value<Map, U>(v, put); }
};

namespace detail {
template <class T, class = void>
struct has_json_record : std::false_type {};
template <class T>
struct has_json_record<T, std::void_t<decltype(T::json_record())>> : std::true_type {};
}  // namespace detail

template <class T>
struct Decode<T, std::enable_if_t<detail::has_json_record<T>::value>> {
  static Outcome<T> from_text(TextReader& r) { return T::json_record().from_text(r); }
  static Outcome<T> from_value(const Value& v) { return T::json_record().from_value(v); }
};

// ---------------------------------------------------------------------------------------------
// Out-of-line members that need Decode
// ---------------------------------------------------------------------------------------------

template <class T>
Outcome<T> ObjectAccess::value() {
  if (auto colon = begin_value(); !colon) return std::move(colon).take_failure();
  return Decode<T>::from_text(r_);
}

template <class T>
Outcome<std::optional<T>> ArrayAccess::element() {
  auto more = next();
  if (!more) return std::move(more).take_failure();
  if (!*more) return std::optional<T>();
  auto v = Decode<T>::from_text(r_);
  if (!v) return std::move(v).take_failure();
  return std::optional<T>(std::move(*v));
}

template <class T>
Outcome<T> decode_text_outcome(std::string_view text) {
  TextReader r(text);
  Outcome<T> out = Decode<T>::from_text(r);
  if (!out) return out;
  Outcome<void> end = r.end();
  if (!end) return std::move(end).take_failure();
  return out;
}

}  // namespace tavrin::json
