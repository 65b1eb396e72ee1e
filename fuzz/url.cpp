// fuzz-deps: tavrin_url
// The URL parser must never crash, and what it writes must read back as the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url/url.hpp"

namespace {

using tavrin::url::Url;

[[noreturn]] void fault(const char* what, std::string_view input, const std::string& detail) {
  std::fprintf(stderr, "%s\ninput: %.*s\ndetail: %s\n", what, static_cast<int>(input.size()), input.data(),
               detail.c_str());
  std::abort();
}

void exercise(const Url& u, std::string_view input) {
  const std::string href = u.href();
  // Everything is percent-encoded except the spaces an opaque path keeps.
  for (unsigned char c : href) {
    // Space (0x20) and tilde (0x7E) are the ends of the accepted range, so DEL (0x7F) and raw
    // UTF-8 bytes such as 0xC3 are faults.
    if (c < 0x20 || c > 0x7E) fault("href holds a byte outside printable ASCII", input, href);
  }
  auto again = tavrin::url::parse(href);
  if (!again) fault("href does not parse again", input, href + " -> " + again.error());
  // One round of parsing has to reach a fixed point: writing the reparsed URL gives the same text
  // byte for byte.
  if (again->href() != href) fault("href changes when parsed again", input, href + " -> " + again->href());
  if (again->origin() != u.origin()) fault("origin changes when parsed again", input, href);
  (void)u.host_with_port();
  (void)u.search();
  (void)u.hash();
  // A relative path needs a base with a path hierarchy. The reference mixes plain and
  // percent-encoded dot segments; the result is only written out, not compared.
  if (!u.cannot_be_a_base()) {
    auto rel = tavrin::url::parse("../x/./%2e%2E/y?q#f", u);
    if (rel) (void)rel->href();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto u = tavrin::url::parse(input)) {
    exercise(*u, input);
    // The setter works on a copy, and the edited URL goes through the same round trip only if the
    // setter accepted the path, which is cut to 256 bytes.
    Url copy = *u;
    if (copy.set_pathname(input.substr(0, 256)).ok()) exercise(copy, input);
  }

  static const auto http_base = tavrin::url::parse("https://user:pw@tavrin.example:8443/a/b/c?q#f");
  static const auto file_base = tavrin::url::parse("file:///C:/dir/file");
  static const auto opaque_base = tavrin::url::parse("sc:opaque?q");
  // The inner star reads the pointer, the outer one takes the URL out of the parse result without
  // a check, so a base added here must be a literal that parses.
  for (const auto* base : {&http_base, &file_base, &opaque_base}) {
    if (auto r = tavrin::url::parse(input, **base)) exercise(*r, input);
  }

  (void)tavrin::url::parse_host(input);
  return 0;
}
