#include "lib/args.hpp"

#include <cstdio>

namespace tavrin::lib {

const json::Value* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

namespace {
// TODO(json): use the shared description once base/json lands.
std::string describe_value(const json::Value& v) {
  switch (v.type()) {
    case json::Value::value_t::null: return "null";
    case json::Value::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::Value::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::Value::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::Value::value_t::number_float: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", v.get<double>());
      return std::string("floating point `") + buf + "`";
    }
    case json::Value::value_t::string: return v.dump();
    case json::Value::value_t::array: return "sequence";
    default: return "map";
  }
}
}  // namespace

Result<std::string> decode_string(const json::Value& v) {
  if (v.is_string()) return v.get<std::string>();
  return err("invalid type: " + describe_value(v) + ", expected a string");
}

Result<std::string> ArgReader::string(std::string_view key) const {
  return required<std::string>(key, decode_string);
}

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  return optional<std::string>(key, decode_string);
}

}  // namespace tavrin::lib
