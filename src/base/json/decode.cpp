// Helpers of the typed-decoding layer that need no template.
#include "base/json/json.hpp"

namespace tavrin::json {

// Turns already-parsed values and tagged text into numbers, variant indexes and stored members for
// the decoding templates. Variant names are resolved to their position in the caller's list, so
// the order of that list fixes the meaning of the result. Tagged input is read in one pass that
// resolves the tag and stores everything else undecoded, leaving the fields to a second phase once
// the variant is known.
std::optional<Number> number_of(const Value& v) {
  Number n;
  switch (v.type()) {
    case Value::value_t::number_unsigned:
      n.kind = Number::Kind::Unsigned;
      n.u = v.get<std::uint64_t>();
      return n;
    case Value::value_t::number_integer: {
      auto i = v.get<std::int64_t>();
      // Folding non-negative values into Unsigned leaves Signed for negatives only: a stored 5
      // becomes u = 5, while -3 stays i = -3.
      if (i >= 0) {
        n.kind = Number::Kind::Unsigned;
        n.u = static_cast<std::uint64_t>(i);
      } else {
        n.kind = Number::Kind::Signed;
        n.i = i;
      }
      return n;
    }
    case Value::value_t::number_float:
      n.kind = Number::Kind::Float;
      n.f = v.get<double>();
      return n;
    default:
      return std::nullopt;
  }
}

namespace {
// Exact, case-sensitive linear search; if a name is listed twice, the first index wins.
std::optional<std::size_t> index_of(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}
}  // namespace

Outcome<std::size_t> variant_from_value(const Value& v, std::span<const std::string_view> names,
                                        std::string_view expected) {
  if (!v.is_string()) return invalid_type(describe(v), expected);
  const auto& s = v.get_ref<const std::string&>();
  if (auto i = index_of(s, names)) return *i;
  return unknown_variant(s, names);
}

Outcome<std::size_t> unit_variant_from_value(const Value& v, std::span<const std::string_view> names,
                                             std::optional<std::size_t> other) {
  std::string_view name;
  const Value* inner = nullptr;
  if (v.is_string()) {
    name = v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    // Exactly one member also guarantees that begin() below can be dereferenced.
    if (v.size() != 1) return invalid_value("map", "map with a single key");
    const auto& member = *v.get_ref<const Value::object_t&>().begin();
    // A view into v's own key, not a copy, so it must not outlive v.
    name = member.first;
    inner = &member.second;
  } else {
    return invalid_type(describe(v), "string or map");
  }
  std::optional<std::size_t> idx = index_of(name, names);
  // The fallback index is returned as given, without a check against names.size().
  if (!idx) idx = other;
  if (!idx) return unknown_variant(name, names);
  // inner stays null for the string form. Checking the payload last means {"x": 1} with an unknown
  // x reports the name, not the 1.
  if (inner && !inner->is_null() && !(inner->is_object() && inner->empty()))
    return invalid_type(describe(*inner), "unit");
  return *idx;
}

Outcome<Tagged> read_tagged(TextReader& r, std::string_view tag_name, std::span<const std::string_view> tags,
                            std::string_view expected) {
  return r.read_container<Tagged>(
      expected,
      [&](ObjectAccess& obj) -> Outcome<Tagged> {
        Tagged t;
        bool have_tag = false;
        for (;;) {
          auto key = obj.next_key();
          if (!key) return std::move(key).take_failure();
          if (!*key) break;
          if (**key == tag_name) {
            if (have_tag) return duplicate_field(tag_name);
            auto tag = obj.value_variant(tags);
            if (!tag) return std::move(tag).take_failure();
            t.tag = *tag;
            have_tag = true;
          } else {
            // Repeated non-tag names are kept here; Record::from_members rejects a repeat of a
            // declared field in phase 2.
            auto v = obj.value_any();
            if (!v) return std::move(v).take_failure();
            t.members.emplace_back(std::move(**key), std::move(*v));
          }
        }
        // The tag may follow other members, so its absence is known only once the object ends.
        if (!have_tag) return missing_field(tag_name);
        return t;
      },
      [&](ArrayAccess& arr) -> Outcome<Tagged> {
        Tagged t;
        t.array_form = true;
        auto first = arr.next();
        if (!first) return std::move(first).take_failure();
        if (!*first) return missing_field(tag_name);
        // next() has already moved to this element, so the tag is read straight from the reader;
        // element() below calls next() itself.
        auto tag = arr.reader().read_variant(tags);
        if (!tag) return std::move(tag).take_failure();
        t.tag = *tag;
        for (;;) {
          auto e = arr.element<Value>();
          if (!e) return std::move(e).take_failure();
          if (!*e) return t;
          // Phase 2 counts without the tag: [tag, a, b, c] for a two-field record fails with
          // length 3, expected 2.
          t.elements.push_back(std::move(**e));
        }
      });
}

}  // namespace tavrin::json
