/*
 * Answers whether a calling window may run a command. A denied entry that matches the caller
 * refuses before the allowed list is read, and a command without an allowed entry is refused too.
 * An entry matches through either its window globs or its webview globs.
 */
#include "framework/core/acl.hpp"

namespace tavrin::fw {

bool glob_match(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      // Backs up to the last star and lets it take one more character: "a*c" on "abc" fails at
      // "b", then resumes with "c" against "c".
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

namespace {
bool matches(const std::vector<ResolvedCommand>& list, const Capability::Caller& caller) {
  for (const auto& rc : list) {
    if (rc.local_context && !caller.local) continue;
    for (const auto& g : rc.window_globs)
      if (glob_match(g, caller.window_label)) return true;
    for (const auto& g : rc.webview_globs)
      if (glob_match(g, caller.webview_label)) return true;
  }
  return false;
}
}  // namespace

Status Capability::check(std::string_view command, const Caller& caller) const {
  std::string key(command);
  auto refuse = [&] { return err("Command " + key + " not allowed by ACL"); };
  if (auto d = denied.find(key); d != denied.end() && matches(d->second, caller)) return refuse();
  auto a = allowed.find(key);
  if (a == allowed.end() || !matches(a->second, caller)) return refuse();
  return {};
}

const Scope* Capability::scope(std::string_view plugin) const {
  auto it = global_scopes.find(std::string(plugin));
  return it == global_scopes.end() ? nullptr : &it->second;
}

}  // namespace tavrin::fw
