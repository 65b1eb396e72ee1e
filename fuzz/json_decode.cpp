// fuzz-deps: tavrin_json
// The typed decoders, on a small record with string, integer, optional, array, map and nested
// record fields, and on an internally tagged enumeration read in two phases.
//   - Decoding from text never crashes; a failure has a text and a position.
//   - A value read whole decodes from the value exactly when its written text decodes from text,
//     and to the same record; a text that decodes both from text and, read whole, from the value
//     gives the same record both ways.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"

namespace {

namespace json = tavrin::json;
using json::Value;

[[noreturn]] void fault(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput: %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()), input.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

struct Inner {
  std::string key;
  std::optional<std::uint32_t> value;
  bool operator==(const Inner&) const = default;
  static const auto& json_record() {
    static const auto r = json::record<Inner>("struct Inner", json::field("k", &Inner::key),
                                              json::field("v", &Inner::value));
    return r;
  }
};

struct Item {
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::int64_t> at;
  std::vector<std::string> tags;
  std::optional<std::vector<std::int8_t>> small;
  bool flag = false;
  double ratio = 0;
  std::map<std::string, std::int32_t> extra;
  std::vector<std::pair<std::string, std::uint64_t>> ordered;
  std::vector<Inner> inner;
  bool operator==(const Item&) const = default;
  static const auto& json_record() {
    static const auto r = json::record<Item>(
        "struct Item", json::field("name", &Item::name), json::field("port", &Item::port),
        json::field("at", &Item::at), json::field_or_default("tags", &Item::tags),
        json::field("small", &Item::small), json::field_or("flag", &Item::flag, true),
        json::field_or_default("ratio", &Item::ratio), json::field_or_default("extra", &Item::extra),
        json::field_or_default("ordered", &Item::ordered), json::field_or_default("inner", &Item::inner));
    return r;
  }
};

// One variant of a tagged message: {"type":"move","x":..,"y":..} or ["move", x, y].
struct Move {
  std::int32_t x = 0;
  std::optional<std::int32_t> y;
  bool operator==(const Move&) const = default;
  static const auto& json_record() {
    static const auto r =
        json::record<Move>("struct variant Msg::Move", json::field("x", &Move::x), json::field("y", &Move::y));
    return r;
  }
};
struct Say {
  std::string text;
  bool operator==(const Say&) const = default;
  static const auto& json_record() {
    static const auto r = json::record<Say>("struct variant Msg::Say", json::field("text", &Say::text));
    return r;
  }
};
constexpr std::string_view kTags[] = {"move", "say"};

void check_failure(const std::string& e, std::string_view input) {
  if (e.empty()) fault("empty failure text", input, "");
  if (e.find(" at line ") == std::string::npos) fault("a failure from text without a position", input, e);
}

void check_failure_text(const json::Failure& f, std::string_view input) {
  if (f.message.empty()) fault("empty failure text", input, "");
  if (!f.at) fault("a failure from text without a position", input, f.message);
}

void check_record(std::string_view input) {
  auto from_text = json::decode_text<Item>(input);
  if (!from_text) check_failure(from_text.error(), input);
  auto parsed = json::parse(input);
  if (!parsed) return;
  auto from_value = json::decode_value<Item>(*parsed);
  if (from_text && from_value && !(*from_text == *from_value))
    fault("the record differs from text and from the value", input, json::dump(*parsed));
  if (from_text && !from_value)
    fault("decodes from text but not from the value read", input, from_value.error());
  // The written text has no repeated names: both ways must agree.
  const std::string written = json::dump(*parsed);
  auto again = json::decode_text<Item>(written);
  if (static_cast<bool>(again) != static_cast<bool>(from_value))
    fault("the value and its written text decode differently", input,
          written + "\n" + (again ? from_value.error() : again.error()));
  if (again && !(*again == *from_value)) fault("the value and its written text give different records", input, written);
  if (!again) check_failure(again.error(), input);

  // Other standard decoders on the same value and text: never crash, failures carry a text.
  auto as_map = json::decode_value<std::vector<std::pair<std::string, Value>>>(*parsed);
  auto as_map_text = json::decode_text<std::vector<std::pair<std::string, Value>>>(written);
  if (static_cast<bool>(as_map) != static_cast<bool>(as_map_text))
    fault("a map decodes differently from the value and its text", input, written);
  auto as_list = json::decode_value<std::vector<std::optional<double>>>(*parsed);
  auto as_list_text = json::decode_text<std::vector<std::optional<double>>>(written);
  if (static_cast<bool>(as_list) != static_cast<bool>(as_list_text))
    fault("a sequence decodes differently from the value and its text", input, written);
  if (as_list && !(*as_list == *as_list_text)) fault("a sequence decodes to different numbers", input, written);
}

void check_tagged(std::string_view input) {
  json::TextReader r(input);
  auto tagged = json::read_tagged(r, "type", kTags, "internally tagged enum Msg");
  if (!tagged) {
    check_failure_text(tagged.failure(), input);
    return;
  }
  if (tagged->tag >= std::size(kTags)) fault("tag index out of range", input, "");
  if (tagged->tag == 0) {
    auto m = tagged->fields(Move::json_record());
    if (!m && m.failure().message.empty()) fault("empty failure text", input, "");
  } else {
    auto s = tagged->fields(Say::json_record());
    if (!s && s.failure().message.empty()) fault("empty failure text", input, "");
  }
  auto end = r.end();
  if (!end) check_failure_text(end.failure(), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_record(input);
  check_tagged(input);
  return 0;
}
