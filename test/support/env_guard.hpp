#pragma once
// Tests only: sets or clears environment variables for one scope and restores every one of them
// to what it was before, when the scope ends.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tavrin::testing {

class EnvGuard {
 public:
  EnvGuard() = default;
  // One variable at once: a value sets it, nothing clears it.
  EnvGuard(const std::string& name, std::optional<std::string> value) { set(name, std::move(value)); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Sets the variable, or clears it for nothing.
  EnvGuard& set(const std::string& name, std::optional<std::string> value) {
    remember(name);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
    return *this;
  }
  EnvGuard& set(const std::string& name, const char* value) {
    return set(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  EnvGuard& unset(const std::string& name) { return set(name, std::nullopt); }

 private:
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tavrin::testing
