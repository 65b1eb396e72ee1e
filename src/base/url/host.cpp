/*
 * Turns the host text of a URL into its serialised form and kind. parse_host chooses the route:
 * brackets mean IPv6, an opaque host is only checked and percent-encoded, and the rest is
 * percent-decoded, mapped to ASCII and checked for forbidden characters. Only that mapped result
 * is tested for being an IPv4 address, so an address spelled with escapes or non-ASCII digits is
 * recognised too. Failures come back as errors, never as a partly parsed host.
 */
#include "base/url/host.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/url/codepoints.hpp"

namespace tavrin::url::detail {
namespace {

Error fail(std::string_view text) { return err(std::string(text)); }

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // Stricter than the opaque check: a domain has been percent-decoded already, so a "%" left in it
  // is an error, while an opaque host keeps its escapes.
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv4 ----

// The value of one dotted part, or none when it is not a number. Values beyond 2^32 saturate.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  // An empty part is not a number, which is what makes parse_ipv4 refuse "1..2".
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  // The prefix picks the radix: "0x1f" is 31 and "010" is 8. A lone "0" is too short for either
  // prefix and stays decimal.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // Nothing after the prefix counts as zero, so "0x" is 0.
  if (s.empty()) return 0;
  // The cap is above any limit parse_ipv4 allows, so a capped value is still refused there, and
  // 2^40 times 16 stays well inside 64 bits however long the part is.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t v = 0;
  for (char ch : s) {
    int d = hex_value(static_cast<unsigned char>(ch));
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    v = v * radix + static_cast<unsigned>(d);
    if (v > kCap) v = kCap;
  }
  return v;
}

// The result has at least one part, which may be empty, so callers can use back() without a check:
// "" gives one empty part and "a." gives "a" and an empty one.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether the host must be an IPv4 address. One trailing dot is ignored, and only the last
// part counts: "a.0x1" answers true, and parse_ipv4 then refuses it because of the "a".
bool ends_in_a_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char ch : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(ch));
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(errors::kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return fail(errors::kInvalidIpv4);
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(errors::kInvalidIpv4);
  }
  // The last number fills all the bytes the earlier ones leave. With two parts the limit is 2^24,
  // so "1.256" is 1 in the top byte plus 256, which is 1.0.1.0.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail(errors::kInvalidIpv4);
  std::uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift) out.push_back('.');
  }
  return out;
}

// ---- IPv6 ----

Result<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  // piece is the index of the next 16-bit group to fill. compress is the index just after the
  // "::", or -1 while none has been seen.
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) -> char32_t { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };
  const Error bad = fail(errors::kInvalidIpv6);
  // A leading colon is valid only as part of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return bad;
    if (at(p) == ':') {
      // A second "::" would leave the number of zero groups open.
      if (compress != -1) return bad;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return bad;
      // The digits just read as hex belong to a dotted IPv4 tail, so go back and read them again
      // as decimal.
      p -= static_cast<size_t>(length);
      // The tail fills two groups, so it can start at group 6 at the latest.
      if (piece > 6) return bad;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad;
          }
        }
        if (!is_ascii_digit(at(p))) return bad;
        while (is_ascii_digit(at(p))) {
          int number = static_cast<int>(at(p) - '0');
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return bad;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return bad;
          ++p;
        }
        // Two decimal numbers share a group: 1 and 2 become 0x0102. The index moves on after the
        // second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end has no group after it.
      if (at(p) == kEof) return bad;
    } else if (at(p) != kEof) {
      return bad;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad;
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // After the first group the previous one has already written its colon, so one more
      // completes the "::". At index 0 both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t v = address[i];
    std::string h;
    do {
      h.insert(h.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v);
    out += h;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- opaque hosts ----

Result<std::string> parse_opaque_host(std::string_view in) {
  // Checked before encoding, since the C0 control set leaves characters such as "<" and "^" as
  // they are.
  for (unsigned char c : in) {
    if (is_forbidden_host_code_point(c)) return fail(errors::kInvalidDomainCharacter);
  }
  std::string out;
  for (char32_t c : decode_utf8(in)) append_percent_encoded(out, c, EncodeSet::C0Control);
  return out;
}

const UIDNA* uts46() {
  // Opened once, on first use from any thread, and kept for the life of the program. A failed
  // opening is kept as well, and each later call then returns null.
  static const UIDNA* idna = [] {
    UErrorCode ec = U_ZERO_ERROR;
    const UIDNA* p = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &ec);
    return U_SUCCESS(ec) ? p : nullptr;
  }();
  return idna;
}

bool starts_with_xn(std::string_view label) {
  // Setting bit 0x20 folds the case, so "XN--" is recognised too.
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // Plain ASCII without punycode labels maps to its lower-case form; UTS 46 would give the same.
  bool simple = true;
  for (unsigned char c : domain) simple = simple && c < 0x80;
  if (simple) {
    for (auto label : split_dots(domain)) simple = simple && !starts_with_xn(label);
  }
  std::string out;
  if (simple) {
    out.assign(domain);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  const UIDNA* idna = uts46();
  if (!idna || domain.size() > INT32_MAX / 4) return fail(errors::kIdna);
  out.resize(domain.size() * 4 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode ec = U_ZERO_ERROR;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &ec);
  if (ec == U_BUFFER_OVERFLOW_ERROR) {
    // ICU has returned the length it needs. With an exact fit there is no room for a terminating
    // NUL, which ICU reports as a warning and not as a failure.
    out.resize(static_cast<size_t>(n));
    info = UIDNA_INFO_INITIALIZER;
    ec = U_ZERO_ERROR;
    n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &ec);
  }
  if (U_FAILURE(ec)) return fail(errors::kIdna);
  // The URL Standard runs UTS 46 with CheckHyphens and VerifyDnsLength off; ICU reports those
  // findings all the same, so they are masked here.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~kIgnored) != 0) return fail(errors::kIdna);
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<ParsedHost> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail(errors::kInvalidIpv6);
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::move(v6).take_error();
    return ParsedHost{HostKind::Ipv6, std::move(*v6)};
  }
  if (opaque) {
    auto h = parse_opaque_host(input);
    if (!h) return std::move(h).take_error();
    return ParsedHost{h->empty() ? HostKind::Empty : HostKind::Opaque, std::move(*h)};
  }
  if (input.empty()) return fail(errors::kEmptyHost);
  // Percent-decode, then read the bytes as UTF-8 (ill-formed parts become U+FFFD).
  std::string domain;
  for (char32_t c : decode_utf8(percent_decode(input))) append_utf8(domain, c);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::move(ascii).take_error();
  // The mapping can drop characters: a host of only soft hyphens ("%C2%AD") is not empty before it
  // but is afterwards.
  if (ascii->empty()) return fail(errors::kEmptyHost);
  // Checked after the mapping because that can produce forbidden characters: a full-width percent
  // sign becomes "%".
  for (unsigned char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return fail(errors::kInvalidDomainCharacter);
  }
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    // There is no way back to a domain from here: "1.2.3.4.5" is an error.
    if (!v4) return std::move(v4).take_error();
    return ParsedHost{HostKind::Ipv4, std::move(*v4)};
  }
  return ParsedHost{HostKind::Domain, std::move(*ascii)};
}

}  // namespace tavrin::url::detail
