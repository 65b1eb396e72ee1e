#pragma once
// The release document of the update feed and the target keys this build looks for in it.
//
//   {"version": "0.4.0", "notes": "...", "pub_date": "2026-01-31T09:05:00Z",
//    "platforms": {"linux-x86_64-appimage": {"url": "https://...", "signature": "<base64>"}, ...}}
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "framework/updater/version.hpp"

namespace tavrin::fw::updater {

struct Package {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

struct Release {
  std::string version_text;  // as published
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, Package> platforms;
};

// Reads the document. Entries of `platforms` that are not {url, signature} texts are left out
// (they may belong to another program's format); everything else that is wrong is an error (the
// cause, without prefix).
Result<Release> parse_release(std::string_view text);

// The keys of `platforms` that can replace this install, best first: "<os>-<arch>-<kind>" (not
// for an unknown kind), then "<os>-<arch>". Packages of another install kind are never taken (an
// AppImage must not be written over by a .deb).
std::vector<std::string> target_keys(std::string_view os, std::string_view arch, std::string_view install_kind);

// "x86_64", "aarch64", ... for the processor this program was built for.
std::string build_arch();

}  // namespace tavrin::fw::updater
