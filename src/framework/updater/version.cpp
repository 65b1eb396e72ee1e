/*
 * Parses version texts strictly and orders them by precedence. The parser peels a text from the
 * right, first build metadata, then the pre-release, then the three numbers. compare relies on
 * what the parser has ensured, above all that numeric identifiers have no leading zeros.
 */
#include "framework/updater/version.hpp"

#include <limits>
#include <optional>

namespace tavrin::fw::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  // An empty text is not a number, though the loop finds no fault in it.
  return !s.empty();
}

// A numeric part without leading zeros that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so n never wraps: 18446744073709551615 passes, while a last digit
    // of 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// Dot-separated identifiers, none empty; numeric ones of the pre-release without leading zeros.
bool identifiers(std::string_view s, bool numeric_rule, std::vector<std::string>* out) {
  for (;;) {
    auto dot = s.find('.');
    // Without a dot, substr gets npos as its length and takes the rest.
    std::string_view id = s.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id)
      if (!is_ident_char(c)) return false;
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (out) out->emplace_back(id);
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto bad = [&] { return err("invalid version \"" + std::string(text) + "\""); };
  std::string_view s = text;
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  Version v;
  // The plus goes first because metadata may contain hyphens: in 1.0.0+a-b the hyphen starts no
  // pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    if (!identifiers(s.substr(plus + 1), false, nullptr)) return bad();
    s = s.substr(0, plus);
  }
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    if (!identifiers(s.substr(dash + 1), true, &v.pre)) return bad();
    s = s.substr(0, dash);
  }
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = s.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return bad();
    auto n = number(s.substr(0, dot));
    if (!n) return bad();
    *parts[i] = *n;
    s = i < 2 ? s.substr(dot + 1) : std::string_view();
  }
  return v;
}

int compare(const Version& a, const Version& b) {
  auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A pre-release ranks below the release itself.
  if (a.pre.empty() || b.pre.empty()) return three_way(a.pre.empty(), b.pre.empty());
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    bool xn = all_digits(x), yn = all_digits(y);
    int c;
    if (xn && yn) {
      // Without leading zeros the longer number is the larger, so 10 beats 9, and no conversion
      // can overflow.
      c = x.size() != y.size() ? three_way(x.size(), y.size()) : three_way(x.compare(y), 0);
    } else if (xn != yn) {
      c = xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else {
      c = three_way(x.compare(y), 0);
    }
    if (c) return c;
  }
  // All shared identifiers are equal, so the longer list ranks higher: alpha.1 comes after alpha.
  return three_way(a.pre.size(), b.pre.size());
}

}  // namespace tavrin::fw::updater
