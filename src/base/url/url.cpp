/*
 * Parses URLs with the state machine of the WHATWG URL Standard and serialises them again.
 * Parser::run walks the input one code point at a time, gathers text in a buffer and stores each
 * finished component in the Url, taking missing ones from the base. The same loop serves whole
 * URLs and the pathname setter, which enters at the path-start state. Components are stored
 * already encoded, so the accessors and href() only join them. On failure the Url passed to run
 * may be half filled; callers return the error or work on a copy.
 */
#include "base/url/url.hpp"

#include <cstdint>
#include <limits>

#include "base/url/codepoints.hpp"
#include "base/url/host.hpp"

namespace tavrin::url {

using detail::append_percent_encoded;
using detail::append_utf8;
using detail::EncodeSet;
using detail::is_ascii_alnum;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;
using detail::kEof;

// Special schemes need a host (except "file"), treat "\" as "/" and have a path that is never
// empty. The comparison is exact, so s must already be lower case, as the parser stores it.
bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// "file" is special but has no default port, so it gives none here, like an unknown scheme.
std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

namespace {

Error fail(std::string_view text) { return err(std::string(text)); }

bool is_c0_or_space(char32_t c) { return c <= 0x20; }

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// True when a drive letter stands at p as a whole segment: "C|" at the end or before a slash, "?"
// or "#", but not "C|x".
bool starts_with_windows_drive_letter(const std::u32string& in, std::ptrdiff_t p) {
  auto n = static_cast<std::ptrdiff_t>(in.size());
  if (p < 0 || n - p < 2) return false;
  if (!is_ascii_alpha(in[p]) || (in[p + 1] != ':' && in[p + 1] != '|')) return false;
  if (n - p == 2) return true;
  char32_t c = in[p + 2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Folds the case of a only, so b has to be given in lower case.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (x != b[i]) return false;
  }
  return true;
}
// The segment tested is already percent-encoded, but "%" is never escaped again, so a dot written
// as "%2e" in the input is still visible as such.
bool is_single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

// Counts the bytes that are not continuation bytes, which turns a length in the UTF-8 buffer into
// a distance in the code point input.
size_t code_point_count(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// States of the parser loop, one for each point where the next character can change what the text
// means.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Holds the parser's steps as static functions with access to the fields of Url; the progress of a
// parse lives in locals of run.
class Parser {
 public:
  // The basic URL parser. With `override_state` set, `url` is an existing URL being changed
  // (only the path-start override is used, by the pathname setter).
  static Status run(std::string_view raw, const Url* base, Url& url, std::optional<State> override_state);

 private:
  static void shorten_path(Url& url) {
    if (url.scheme_ == "file" && url.path_.size() == 1 && is_normalized_windows_drive_letter(url.path_[0])) return;
    if (!url.path_.empty()) url.path_.pop_back();
  }
  // Hosts of non-special schemes are parsed as opaque. The URL's host changes only when parsing
  // succeeds.
  static Status set_host(Url& url, std::string_view buffer, bool special) {
    auto h = detail::parse_host(buffer, !special);
    if (!h) return std::move(h).take_error();
    url.host_kind_ = h->kind;
    url.host_ = std::move(h->text);
    return {};
  }
  static void copy_authority(Url& url, const Url& base) {
    url.username_ = base.username_;
    url.password_ = base.password_;
    url.host_kind_ = base.host_kind_;
    url.host_ = base.host_;
    url.port_ = base.port_;
  }
};

Status Parser::run(std::string_view raw, const Url* base, Url& url, std::optional<State> override_state) {
  // Checked before decoding, which needs four bytes of memory for each code point.
  if (raw.size() > std::numeric_limits<std::uint32_t>::max()) return fail(errors::kOverflow);
  std::u32string decoded = detail::decode_utf8(raw);
  std::u32string in;
  in.reserve(decoded.size());
  {
    size_t b = 0, e = decoded.size();
    // Leading and trailing controls and spaces are dropped from a whole URL only. In a pathname
    // being set they belong to the path, so " a" becomes "%20a". Tabs and newlines are removed
    // from both, wherever they stand.
    if (!override_state) {
      while (b < e && is_c0_or_space(decoded[b])) ++b;
      while (e > b && is_c0_or_space(decoded[e - 1])) --e;
    }
    for (size_t i = b; i < e; ++i) {
      char32_t c = decoded[i];
      if (c != '\t' && c != '\n' && c != '\r') in.push_back(c);
    }
  }

  const bool has_override = override_state.has_value();
  State state = override_state.value_or(State::SchemeStart);
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  // Positions outside the input read as kEof, so looking ahead with p + 1 needs no bounds check.
  auto at = [&](std::ptrdiff_t i) -> char32_t { return i >= 0 && i < n ? in[i] : kEof; };

  // Each turn handles one character and then advances. A case that wants the next state to see the
  // same character steps p back first. The end of the input is handled as a character of its own,
  // which lets the last component be stored.
  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = at(p);
    // Taken before the case runs, so a case that has just set the scheme has to call is_special()
    // again.
    const bool special = url.is_special();
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          append_utf8(buffer, detail::ascii_lower(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          append_utf8(buffer, detail::ascii_lower(c));
        } else if (c == ':') {
          // The scheme is stored before the branches below because is_special() reads it.
          url.scheme_ = buffer;
          buffer.clear();
          if (url.scheme_ == "file") {
            state = State::File;
          } else if (url.is_special() && base && base->scheme_ == url.scheme_) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            // Skips the slash just looked at, so the next state decides on the character after it.
            ++p;
          } else {
            url.opaque_path_ = true;
            url.opaque_.clear();
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // What looked like a scheme was not one, as in "a/b", so reading starts over from the
          // first character.
          p = -1;
        }
        break;

      case State::NoScheme:
        if (!base) return fail(errors::kRelativeWithoutBase);
        // An opaque path has no segments to resolve against, so only a fragment can be added to
        // such a base.
        if (base->opaque_path_ && c != '#') return fail(errors::kRelativeWithOpaqueBase);
        if (base->opaque_path_ && c == '#') {
          url.scheme_ = base->scheme_;
          url.opaque_path_ = true;
          url.opaque_ = base->opaque_;
          url.query_ = base->query_;
          // The Query and Fragment states dereference their optional, so each switch into them
          // puts an empty string there first. It also keeps "a?" distinct from "a".
          url.fragment_ = std::string();
          state = State::Fragment;
        } else if (base->scheme_ != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        // base is not null here, since both states that lead here have checked it.
        url.scheme_ = base->scheme_;
        if (c == '/' || (url.is_special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          // Starts from everything but the base's fragment, which is all that empty input needs. A
          // "?" or "#" then replaces from that point on.
          copy_authority(url, *base);
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            // A relative path drops the base's query and last segment: "c" against "/a/b?q" gives
            // "/a/c".
            url.query_.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        // Two slashes start a new authority; after a single one only the base's authority is kept
        // and its path is not copied, so "/x" replaces the whole path.
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority(url, *base);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // An earlier "@" turns out to be part of the credentials: in "a@b@h" the username
          // becomes "a%40b" and the host is "h".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char32_t cp : detail::decode_utf8(buffer)) {
            // Only the first colon separates the username from the password; later ones are
            // encoded into the password. The flag outlives this loop, so text before a second "@"
            // goes on in the password.
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_percent_encoded(password_token_seen ? url.password_ : url.username_, cp, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail(errors::kEmptyHost);
          p -= static_cast<std::ptrdiff_t>(code_point_count(buffer)) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          append_utf8(buffer, c);
        }
        break;

      case State::Host:
        // Colons within brackets belong to an IPv6 address and do not start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail(errors::kEmptyHost);
          if (auto s = set_host(url, buffer, special); !s) return s;
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          // Other schemes may have an empty host, which set_host stores as HostKind::Empty.
          if (special && buffer.empty()) return fail(errors::kEmptyHost);
          if (auto s = set_host(url, buffer, special); !s) return s;
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          append_utf8(buffer, c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          // Leading zeros are allowed; keep the text short enough to read as a number.
          if (!(buffer == "0" && c == '0')) {
            if (buffer == "0") buffer.clear();
            buffer.push_back(static_cast<char>(c));
          }
          // At most five digits are left for std::stoul, so it cannot overflow; 65536 to 99999 are
          // refused at the end of the port.
          if (buffer.size() > 5) return fail(errors::kInvalidPort);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            unsigned long v = std::stoul(buffer);
            if (v > 65535) return fail(errors::kInvalidPort);
            auto port = static_cast<std::uint16_t>(v);
            if (default_port(url.scheme_) == port) {
              url.port_.reset();
            } else {
              url.port_ = port;
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return fail(errors::kInvalidPort);
        }
        break;

      case State::File:
        // Also reached from NoScheme, where the input had no scheme of its own to store.
        url.scheme_ = "file";
        url.host_kind_ = HostKind::Empty;
        url.host_.clear();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme_ == "file") {
          url.host_kind_ = base->host_kind_;
          url.host_ = base->host_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query_.reset();
            if (!starts_with_windows_drive_letter(in, p)) {
              shorten_path(url);
            } else {
              url.path_.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme_ == "file") {
            url.host_kind_ = base->host_kind_;
            url.host_ = base->host_;
            if (!starts_with_windows_drive_letter(in, p) && !base->path_.empty() &&
                is_normalized_windows_drive_letter(base->path_[0])) {
              url.path_.push_back(base->path_[0]);
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The drive letter stays in the buffer and becomes the first path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host_kind_ = HostKind::Empty;
            url.host_.clear();
            state = State::PathStart;
          } else {
            if (auto s = set_host(url, buffer, special); !s) return s;
            if (url.host_ == "localhost") {
              url.host_kind_ = HostKind::Empty;
              url.host_.clear();
            }
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          append_utf8(buffer, c);
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!has_override && c == '?') {
          url.query_ = std::string();
          state = State::Query;
        } else if (!has_override && c == '#') {
          url.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          // Only a leading slash is consumed; any other character already belongs to the first
          // segment.
          if (c != '/') --p;
        } else if (has_override && url.host_kind_ == HostKind::None) {
          url.path_.emplace_back();
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        // When a pathname is set, "?" and "#" do not end the path; they are encoded, so "/a?b"
        // becomes "/a%3Fb".
        if (c == kEof || slash || (!has_override && (c == '?' || c == '#'))) {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // Dots at the very end leave an empty segment, which gives the trailing slash:
            // "/a/b/.." becomes "/a/". Before a slash nothing is added, since the next segment
            // follows.
            if (!slash) url.path_.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path_.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // Only the first segment can be a drive; "C|" is stored as "C:", the form that
            // shorten_path and the base checks recognise.
            if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path_.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::Fragment;
          }
        } else {
          append_percent_encoded(buffer, c, EncodeSet::Path);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query_ = std::string();
          state = State::Query;
        } else if (c == '#') {
          url.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          append_percent_encoded(url.opaque_, c, EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (!has_override && c == '#') {
          url.fragment_ = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          // Special schemes also encode the apostrophe in the query.
          append_percent_encoded(*url.query_, c, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        break;

      case State::Fragment:
        if (c != kEof) append_percent_encoded(*url.fragment_, c, EncodeSet::Fragment);
        break;
    }
    // A case that stepped back at the end leaves p at n - 1, so the loop goes on and the next
    // state sees the end too.
    if (p >= n) break;
  }
  return {};
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::host_with_port() const {
  std::string out = host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::pathname() const {
  // An opaque path is stored as one string and has no leading slash of its own.
  if (opaque_path_) return opaque_;
  std::string out;
  for (const auto& seg : path_) {
    out.push_back('/');
    out += seg;
  }
  return out;
}

// Empty for a query that is present but empty, whereas href() still writes the "?". The same holds
// for hash() and "#".
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

std::string Url::origin() const {
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    return scheme_ + "://" + host_with_port();
  }
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
  }
  return "null";
}

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_kind_ != HostKind::None) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out.push_back('@');
    }
    out += host_with_port();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without a host, a path starting with an empty segment would begin with "//" and be read back
    // as an authority. The "/." prevents that: the segments "" and "p" are written "/.//p", which
    // parses to the same path.
    out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

Status Url::set_pathname(std::string_view path) {
  if (opaque_path_) return fail(errors::kOpaquePath);
  // Works on a copy, so a failed parse leaves this URL as it was.
  Url changed = *this;
  // The parser appends segments, so the old ones have to go first.
  changed.path_.clear();
  if (auto s = Parser::run(path, nullptr, changed, State::PathStart); !s) return s;
  *this = std::move(changed);
  return {};
}

Result<Url> parse(std::string_view input) {
  Url url;
  if (auto s = Parser::run(input, nullptr, url, std::nullopt); !s) return std::move(s).take_error();
  return url;
}

Result<Url> parse(std::string_view input, const Url& base) {
  Url url;
  if (auto s = Parser::run(input, &base, url, std::nullopt); !s) return std::move(s).take_error();
  return url;
}

Result<std::string> parse_host(std::string_view input) {
  auto h = detail::parse_host(input, false);
  if (!h) return std::move(h).take_error();
  return std::move(h->text);
}

}  // namespace tavrin::url
