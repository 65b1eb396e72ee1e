#pragma once
// The permission manifests of the framework's command namespaces and the capability of window
// "main" resolved from them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/acl.hpp"

namespace tavrin::config {

struct Permission {
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::optional<fw::Scope> scope;
};

struct PermissionManifest {
  std::vector<std::string> default_set;  // permission identifiers (for "core": other namespaces' default sets)
  std::map<std::string, Permission> permissions;
};

// The 15 manifests, keyed by namespace ("core", "core:window", "opener", "speech", ...).
const std::map<std::string, PermissionManifest>& permission_manifests();

// The permission references the capability of window "main" grants.
const std::vector<std::string>& main_capability_permissions();

// Expands default sets (recursively for "core") and builds the allowed/denied maps and scopes.
fw::Capability resolve_capability(const std::map<std::string, PermissionManifest>& manifests,
                                  const std::vector<std::string>& permissions, const std::string& window);

}  // namespace tavrin::config
