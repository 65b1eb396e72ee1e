/*
 * Looks up a command's JSON arguments by key and reads strings from them; find gives null both for
 * a missing key and for args that are no object, so callers treat the two alike.
 */
#include "lib/args.hpp"

#include "base/json/json.hpp"

namespace tavrin::lib {

const json::Value* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

Result<std::string> decode_string(const json::Value& v) { return json::decode_value<std::string>(v); }

Result<std::string> ArgReader::string(std::string_view key) const {
  return required<std::string>(key, decode_string);
}

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  return optional<std::string>(key, decode_string);
}

}  // namespace tavrin::lib
