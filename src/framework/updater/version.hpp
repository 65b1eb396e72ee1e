#pragma once
// Semantic versions (semver.org 2.0.0) as update feeds publish them, ordered by precedence.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"

namespace tavrin::fw::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};

// MAJOR.MINOR.PATCH with an optional "-pre.release" and "+build"; one leading "v" or "V" is
// allowed. Numbers have no leading zeros. Error: "invalid version \"...\"".
Result<Version> parse_version(std::string_view text);

// <0, 0 or >0 as a has lower, equal or higher precedence than b (build metadata plays no part).
int compare(const Version& a, const Version& b);

}  // namespace tavrin::fw::updater
