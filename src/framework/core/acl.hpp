#pragma once
// Access control for framework commands ("plugin:<plugin>|<command>"): the resolved capability of
// each window. The program's own commands are not subject to it.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "framework/core/json_value.hpp"

namespace tavrin::fw {

struct ResolvedCommand {
  bool local_context = true;               // only the page served by the application itself
  std::vector<std::string> window_globs;   // matched against the calling window's label
  std::vector<std::string> webview_globs;
};

struct Scope {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

struct Capability {
  std::map<std::string, std::vector<ResolvedCommand>> allowed;  // key "plugin:window|minimize"
  std::map<std::string, std::vector<ResolvedCommand>> denied;
  std::map<std::string, Scope> global_scopes;                    // keyed by plugin name

  // Who is calling.
  struct Caller {
    std::string window_label;
    std::string webview_label;
    bool local = false;  // the request came from the app's own origin
  };

  // Ok when the command may run; else "Command {} not allowed by ACL".
  Status check(std::string_view command, const Caller& caller) const;
  const Scope* scope(std::string_view plugin) const;
};

// "*" matches any run of characters, "?" one character.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tavrin::fw
