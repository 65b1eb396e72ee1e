#pragma once
// Reading the JSON arguments of a command, with the texts the page sees:
//   "invalid args `{key}` for command `{cmd}`: command {cmd} missing required key {key}"
//   "invalid args `{key}` for command `{cmd}`: " + the decoder's description of the fault
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "framework/core/json_value.hpp"

namespace tavrin::lib {

class ArgReader {
 public:
  ArgReader(const json::Value& args, std::string_view command) : args_(args), command_(command) {}

  // A required argument decoded by `decode` (which returns the decoder's own fault text).
  template <class T>
  Result<T> required(std::string_view key, const std::function<Result<T>(const json::Value&)>& decode) const {
    const json::Value* v = find(key);
    if (!v) return err(prefix(key) + "command " + command_ + " missing required key " + std::string(key));
    auto r = decode(*v);
    if (!r) return err(prefix(key) + r.error());
    return std::move(*r);
  }

  // An optional argument: missing or null gives nothing.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key, const std::function<Result<T>(const json::Value&)>& decode) const {
    const json::Value* v = find(key);
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = decode(*v);
    if (!r) return err(prefix(key) + r.error());
    return std::optional<T>(std::move(*r));
  }

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;

 private:
  const json::Value* find(std::string_view key) const;
  std::string prefix(std::string_view key) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: ";
  }
  const json::Value& args_;
  std::string command_;
};

// Decodes a JSON string ("invalid type: integer `5`, expected a string").
Result<std::string> decode_string(const json::Value& v);

}  // namespace tavrin::lib
