/*
 * Turns the JSON of an update feed into a Release and names the platform keys an install may look
 * up in it. parse_release checks the fields in turn and gives up at the first one that is wrong,
 * so a caller gets either a filled Release or one cause. Single platform entries are the
 * exception: an unusable one is dropped and reading goes on. target_keys and build_arch do not
 * touch the document; they supply the strings to look for in Release::platforms.
 */
#include "framework/updater/feed.hpp"

#include <sys/utsname.h>

#include "base/common/text.hpp"
#include "base/json/json.hpp"

namespace tavrin::fw::updater {
namespace {

// A member that, when present and not null, must be a text; empty after trimming counts as absent.
Result<std::optional<std::string>> optional_text(const json::Value& doc, const char* key) {
  // Three cases give an empty optional without an error: no such key, null, and a text of blanks
  // only. A number or a list is an error that names the key.
  if (!doc.contains(key) || doc[key].is_null()) return std::optional<std::string>();
  if (!doc[key].is_string()) return err(json::invalid_type(json::describe(doc[key]), "a string").message + " for `" + key + "`");
  std::string v(text::trim_ascii_ws(doc[key].get<std::string>()));
  if (v.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(v));
}

}  // namespace

Result<Release> parse_release(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return err(parsed.error());
  const json::Value& doc = *parsed;
  if (!doc.is_object()) return err(json::invalid_type(json::describe(doc), "a JSON object").message);
  Release r;
  if (!doc.contains("version")) return err(json::missing_field("version").message);
  if (!doc["version"].is_string()) {
    return err(json::invalid_type(json::describe(doc["version"]), "a string").message + " for `version`");
  }
  // The trimmed text is both what parse_version reads and what is kept, so blanks around the
  // version do not matter.
  r.version_text = std::string(text::trim_ascii_ws(doc["version"].get<std::string>()));
  auto version = parse_version(r.version_text);
  if (!version) return err(version.error());
  r.version = std::move(*version);
  auto notes = optional_text(doc, "notes");
  if (!notes) return err(notes.error());
  r.notes = std::move(*notes);
  auto date = optional_text(doc, "pub_date");
  if (!date) return err(date.error());
  r.pub_date = std::move(*date);
  // The map must be there, but it may be empty or end up empty after the loop below; that is still
  // a valid Release with no packages.
  if (!doc.contains("platforms")) return err(json::missing_field("platforms").message);
  const json::Value& platforms = doc["platforms"];
  if (!platforms.is_object()) {
    return err(json::invalid_type(json::describe(platforms), "a map").message + " for `platforms`");
  }
  for (const auto& [key, entry] : platforms.items()) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string()) {
      continue;
    }
    Package p{std::string(text::trim_ascii_ws(entry["url"].get<std::string>())),
              std::string(text::trim_ascii_ws(entry["signature"].get<std::string>()))};
    // Checked after trimming, so a url or signature of blanks drops the entry as a missing one
    // would.
    if (p.url.empty() || p.signature.empty()) continue;
    r.platforms.emplace(key, std::move(p));
  }
  return r;
}

// For "linux", "x86_64" and "appimage" the result is "linux-x86_64-appimage", "linux-x86_64"; with
// an empty kind or "unknown" it is "linux-x86_64" alone. The order matters to a caller that takes
// the first match.
std::vector<std::string> target_keys(std::string_view os, std::string_view arch, std::string_view install_kind) {
  std::string base = std::string(os) + "-" + std::string(arch);
  std::vector<std::string> keys;
  if (!install_kind.empty() && install_kind != "unknown") keys.push_back(base + "-" + std::string(install_kind));
  keys.push_back(base);
  return keys;
}

std::string build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  // On other processors the name comes from the running kernel instead of the compiler's macros.
  struct utsname u {};
  if (uname(&u) == 0) return u.machine;
  return "unknown";
#endif
}

}  // namespace tavrin::fw::updater
