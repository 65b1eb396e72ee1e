/*
 * Pins how the URL parser normalises what it accepts and which text it gives for what it refuses.
 * The tests call parse, with or without a base, and assert success or failure before they read the
 * accessors or the error, since only one of the two is there to read. Further tests change the
 * path of a parsed URL in place and parse a host on its own. Expected values are written out in
 * full, so a change in normalisation shows up here.
 */
#include "base/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tavrin::url::HostKind;
using tavrin::url::parse;

TEST(UrlErrors, EachFaultHasItsText) {
  // The page and the policy texts quote these descriptions, so each must stay as it is.
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"tavrin.chat", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"/path", "relative URL without a base"},
      {"https://", "empty host"},
      {"wss://user@/", "empty host"},
      {"https://:443/", "empty host"},
      {"https://\xC2\xAD/", "empty host"},  // soft hyphen maps to nothing
      {"https://xn--a/", "invalid international domain name"},
      {"https://\xEF\xBF\xBD.com/", "invalid international domain name"},
      {"https://ta\xE2\x80\x8Cvrin.chat/", "invalid international domain name"},  // ZWNJ out of context
      {"https://tavrin.chat:65536/", "invalid port number"},
      {"https://tavrin.chat:8a/", "invalid port number"},
      {"https://tavrin.chat:99999999999999999999999/", "invalid port number"},
      {"http://256.0.0.1/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://foo.0x/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"sc://[x]/", "invalid IPv6 address"},
      {"https://a b/", "invalid domain character"},
      {"https://a%25b/", "invalid domain character"},
      {"sc://a^b/", "invalid domain character"},
  };
  // The message may call href() because it is evaluated only when the assertion fails, that is,
  // when parsing succeeded. Among the ports, 65536 is one above the 16-bit limit, and the long run
  // of nines must give the same error instead of overflowing.
  for (const auto& c : cases) {
    auto u = parse(c.input);
    ASSERT_FALSE(u.ok()) << c.input << " parsed as " << u->href();
    EXPECT_EQ(u.error(), c.error) << c.input;
  }
}

TEST(UrlErrors, RelativeAgainstOpaqueBase) {
  auto base = parse("mailto:a@b");
  ASSERT_TRUE(base.ok());
  auto u = parse("x", *base);
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "relative URL with a cannot-be-a-base base");
  // A fragment is the one relative form that works here, because it leaves the opaque path of the
  // base untouched.
  auto frag = parse("#f", *base);
  ASSERT_TRUE(frag.ok());
  EXPECT_EQ(frag->href(), "mailto:a@b#f");
}

TEST(UrlAccessors, HostPortAndOrigin) {
  // Scheme and host are lower-cased while the user name and password keep their case. The path
  // /a/../b resolves to /b. The origin leaves out the credentials, but href keeps them.
  auto u = parse("WSS://User:Pw@Relay.TAVRIN.chat:8443/a/../b?q=1#h");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme(), "wss");
  EXPECT_EQ(u->protocol(), "wss:");
  EXPECT_EQ(u->username(), "User");
  EXPECT_EQ(u->password(), "Pw");
  EXPECT_EQ(u->host(), "relay.tavrin.chat");
  EXPECT_EQ(u->hostname(), "relay.tavrin.chat");
  EXPECT_EQ(u->host_with_port(), "relay.tavrin.chat:8443");
  ASSERT_TRUE(u->port().has_value());
  EXPECT_EQ(*u->port(), 8443);
  EXPECT_EQ(u->pathname(), "/b");
  EXPECT_EQ(u->search(), "?q=1");
  EXPECT_EQ(u->hash(), "#h");
  EXPECT_EQ(u->origin(), "wss://relay.tavrin.chat:8443");
  EXPECT_EQ(u->href(), "wss://User:Pw@relay.tavrin.chat:8443/b?q=1#h");
  EXPECT_EQ(u->host_kind(), HostKind::Domain);

  auto d = parse("https://tavrin.chat:443");
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(d->port().has_value());  // the default port is dropped
  EXPECT_EQ(d->origin(), "https://tavrin.chat");
  EXPECT_EQ(d->href(), "https://tavrin.chat/");
}

TEST(UrlAccessors, HostKinds) {
  struct Case {
    const char* input;
    HostKind kind;
    const char* host;
  } cases[] = {
      {"http://0x7f.1/", HostKind::Ipv4, "127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]/", HostKind::Ipv6, "[::1]"},
      {"sc://Opaque%41/", HostKind::Opaque, "Opaque%41"},
      {"file:///x", HostKind::Empty, ""},
      {"sc://", HostKind::Empty, ""},
      {"mailto:a@b", HostKind::None, ""},
      {"sc:/x", HostKind::None, ""},
  };
  for (const auto& c : cases) {
    auto u = parse(c.input);
    ASSERT_TRUE(u.ok()) << c.input << ": " << u.error();
    EXPECT_EQ(u->host_kind(), c.kind) << c.input;
    EXPECT_EQ(u->host(), c.host) << c.input;
    EXPECT_EQ(u->has_host(), c.kind != HostKind::None) << c.input;
  }
}

TEST(UrlAccessors, OpaquePathsAndOpaqueOrigins) {
  auto m = parse("mailto:someone@example.com");
  ASSERT_TRUE(m.ok());
  EXPECT_TRUE(m->has_opaque_path());
  EXPECT_TRUE(m->cannot_be_a_base());
  EXPECT_EQ(m->pathname(), "someone@example.com");
  EXPECT_EQ(m->origin(), "null");
  for (const char* s : {"file:///x", "sc://h/x", "data:,x", "blob:sc://h/x"}) {
    auto u = parse(s);
    ASSERT_TRUE(u.ok()) << s;
    EXPECT_EQ(u->origin(), "null") << s;
  }
  // A blob URL takes its origin from the URL inside it, here an https one; the sc one above has no
  // origin to lend and gives "null".
  auto b = parse("blob:https://tavrin.chat:8443/uuid");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->origin(), "https://tavrin.chat:8443");
}

TEST(UrlInput, InvalidUtf8ReadsAsReplacementCharacter) {
  // Neither byte forms a character, so each becomes its own U+FFFD, which is percent-encoded as
  // %EF%BF%BD.
  auto path = parse("https://tavrin.chat/\xFF\xC3");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path->pathname(), "/%EF%BF%BD%EF%BF%BD");
  auto host = parse("https://\xC3(.com/");
  ASSERT_FALSE(host.ok());
  EXPECT_EQ(host.error(), "invalid international domain name");
}

TEST(UrlSetPathname, ReplacesThePathOnly) {
  auto u = parse("wss://relay.tavrin.chat:8443/a/?q#f");
  ASSERT_TRUE(u.ok());
  ASSERT_TRUE(u->set_pathname("/a/pair").ok());
  EXPECT_EQ(u->href(), "wss://relay.tavrin.chat:8443/a/pair?q#f");
  // The missing leading slash is added and x/.. cancels out. The ? and # are encoded, so a new
  // path cannot start a query or fragment.
  ASSERT_TRUE(u->set_pathname("x/../y z?#").ok());
  EXPECT_EQ(u->pathname(), "/y%20z%3F%23");

  auto m = parse("mailto:a@b");
  ASSERT_TRUE(m.ok());
  // An opaque path cannot be replaced: the call reports failure and the URL stays as it was.
  EXPECT_FALSE(m->set_pathname("/x").ok());
  EXPECT_EQ(m->href(), "mailto:a@b");
}

TEST(UrlHost, ParseHostOnItsOwn) {
  auto h = tavrin::url::parse_host("\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C");  // full-width "local"
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, "local");
  auto bad = tavrin::url::parse_host("");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "empty host");
}

}  // namespace
