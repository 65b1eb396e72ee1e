/*
 * These tests follow the steps that turn a tenant setting into the relay address for a pairing.
 * tenant_pairing_relay_url reduces the tenant to an allowed ws or wss origin, relay_http_origin
 * gives the address for the information request, relay_url_from_info sorts the document into one
 * of three outcomes, and choose_pairing_relay_url makes the final URL from that outcome. Most are
 * tested as plain functions; DiscoverTest runs the request itself against a local MiniHttp.
 * Environment variable and time limits are process-wide state, so the tests guard or reset them.
 */
#include "pairing/relay_discovery.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "../async/helpers.hpp"
#include "deployment.hpp"
#include "fixture.hpp"
#include "pairing/limits.hpp"

using namespace tavrin;
using namespace tavrin::pairing;
using pairing_test::EnvGuard;
using pairing_test::MiniHttp;

namespace {

const std::string kHost(deployment::kTenantHost);
const std::string kTenant = "wss://" + kHost;

// This wording, "pairing origin", differs from the "WebSocket origin" of validate_ws_url, though
// the scheme errors read the same in both.
std::string refused_origin(const std::string& origin) {
  return "pairing origin not allowed: " + origin + " (expected " + kTenant + " or wss://{slug}." + kHost + ")";
}

}  // namespace

TEST(TenantPairingRelayUrl, MapsTheArgumentOrTheConfiguredTenant) {
  // Without a value the built-in tenant applies, which kTenant in the cases relies on.
  EnvGuard env("PLATFORM_TENANT_URL", std::nullopt);
  struct Case {
    std::optional<std::string> arg;
    std::string want;  // the URL, or "!" followed by the error text
  };
  const std::vector<Case> cases = {
      {std::nullopt, kTenant},
      {"", kTenant},
      {" \t\u3000", kTenant},
      {"http://localhost:3000/", "ws://localhost:3000"},
      {"localhost:3000", "wss://localhost:3000"},
      {"ws://127.0.0.1:3000/a/b?x=1", "ws://127.0.0.1:3000"},
      {"  ws://[::1]:3000// ", "ws://[::1]:3000"},
      {"https://team." + kHost + "/some/path", "wss://team." + kHost},
      {"wss://team." + kHost + ":443", "wss://team." + kHost},
      {"wss://user:pw@team." + kHost + "/x#y", "wss://team." + kHost},
      {"http://example.com", "!WebSocket scheme not allowed: ws://example.com"},
      {"http://team." + kHost, "!WebSocket scheme not allowed: ws://team." + kHost},
      {"wss://evil.example", "!" + refused_origin("wss://evil.example")},
      {"wss://team." + kHost + ":8443", "!" + refused_origin("wss://team." + kHost + ":8443")},
      // An upper-case scheme is not mapped: "wss://" goes in front of the whole text.
      {"HTTPS://example.com", "!" + refused_origin("wss://https")},
      {"///", "!tenant URL missing"},
      {"wss://[::1", "!invalid tenant URL: invalid IPv6 address"},
      {"ws://127.0.0.1:99999", "!invalid tenant URL: invalid port number"},
  };
  for (const auto& c : cases) {
    auto got = tenant_pairing_relay_url(c.arg);
    // The mark folds value and error into one string, so a case that fails where it should succeed
    // shows its error text in the output.
    const std::string shown = got ? *got : "!" + got.error();
    EXPECT_EQ(shown, c.want) << (c.arg ? *c.arg : "<none>");
  }
}

TEST(TenantPairingRelayUrl, ReadsTheEnvironmentOnEveryCall) {
  {
    // The variable goes through the same trimming and scheme mapping as an argument: the spaces
    // and the slash go, and http becomes ws.
    EnvGuard env("PLATFORM_TENANT_URL", " http://localhost:3000/ ");
    EXPECT_EQ(*tenant_pairing_relay_url(std::nullopt), "ws://localhost:3000");
    EXPECT_EQ(*tenant_pairing_relay_url("  "), "ws://localhost:3000");
  }
  {
    EnvGuard env("PLATFORM_TENANT_URL", "wss://example.org/");
    // The configured origin is accepted though it is neither the built-in host nor loopback, and
    // the refusal below names it as the expected one.
    EXPECT_EQ(*tenant_pairing_relay_url(std::nullopt), "wss://example.org");
    EXPECT_EQ(*tenant_pairing_relay_url("https://example.org/x"), "wss://example.org");
    EXPECT_EQ(tenant_pairing_relay_url("wss://example.net").error(),
              "pairing origin not allowed: wss://example.net (expected wss://example.org or wss://{slug}." + kHost +
                  ")");
  }
}

TEST(RelayHttpOrigin, MapsTheWebSocketSchemes) {
  EXPECT_EQ(relay_http_origin(" wss://a.example/ "), "https://a.example");
  EXPECT_EQ(relay_http_origin("ws://127.0.0.1:3000//"), "http://127.0.0.1:3000");
  // A scheme other than ws or wss is left as it is; only blanks and trailing slashes are removed.
  // This function does not validate.
  EXPECT_EQ(relay_http_origin("ftp://x/"), "ftp://x");
  EXPECT_EQ(relay_http_origin(" / "), "");
}

TEST(RelayUrlFromInfo, Outcomes) {
  struct Case {
    const char* doc;
    RelayDiscovery want;
  };
  // A named relay must be a string that parses as a ws or wss URL, and its text is then kept
  // unchanged, blanks and capitals included. Anything else falls through to supported_nips, where
  // only the integer 43 in an array selects the pair path; 43.0 and "43" do not. A document that
  // is not an object gives the same relay.
  const std::vector<Case> cases = {
      {R"({"pairing_relay_url":"wss://pair.example/relay/path"})", RelayDiscovery::named("wss://pair.example/relay/path")},
      {R"({"pairing_relay_url":"WSS://Pair.Example"})", RelayDiscovery::named("WSS://Pair.Example")},
      {R"({"pairing_relay_url":" ws://p.example "})", RelayDiscovery::named(" ws://p.example ")},
      {R"({"pairing_relay_url":"https://p.example","supported_nips":[1,11,43]})", RelayDiscovery::pair_path()},
      {R"({"pairing_relay_url":5,"supported_nips":[43]})", RelayDiscovery::pair_path()},
      {R"({"pairing_relay_url":"ws://","supported_nips":[]})", RelayDiscovery::same_relay()},
      {R"({"pairing_relay_url":"not a url"})", RelayDiscovery::same_relay()},
      {R"({"supported_nips":[43.0]})", RelayDiscovery::same_relay()},
      {R"({"supported_nips":["43"]})", RelayDiscovery::same_relay()},
      {R"({"supported_nips":{"a":43}})", RelayDiscovery::same_relay()},
      {R"([{"pairing_relay_url":"wss://p.example"}])", RelayDiscovery::same_relay()},
      {R"("wss://p.example")", RelayDiscovery::same_relay()},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.doc);
    // The cases are about the content, so a document that is not even JSON is a mistake in the
    // table and stops the test.
    ASSERT_TRUE(v) << c.doc;
    EXPECT_EQ(relay_url_from_info(*v), c.want) << c.doc;
  }
}

TEST(ChoosePairingRelayUrl, ByOutcome) {
  EXPECT_EQ(*choose_pairing_relay_url("wss://t.example", RelayDiscovery::pair_path()), "wss://t.example/pair");
  EXPECT_EQ(*choose_pairing_relay_url("ws://127.0.0.1:3000", RelayDiscovery::pair_path()), "ws://127.0.0.1:3000/pair");
  EXPECT_EQ(*choose_pairing_relay_url("wss://t.example", RelayDiscovery::same_relay()), "wss://t.example");
  // The named URL wins over the tenant completely; nothing of the tenant's address is mixed in.
  EXPECT_EQ(*choose_pairing_relay_url("wss://t.example", RelayDiscovery::named("wss://p.example/x")), "wss://p.example/x");
  // The pair path is set on a parsed URL, so a base that does not parse gives an error here.
  EXPECT_EQ(choose_pairing_relay_url("wss://[::1", RelayDiscovery::pair_path()).error(),
            "invalid relay URL: invalid IPv6 address");
}

TEST(IsLoopbackRelayUrl, OnlyThisComputersNames) {
  for (const char* yes : {"ws://localhost:3000", "wss://LOCALHOST/pair", "ws://127.0.0.1", "ws://[::1]:3000", "ws://127.1"}) {
    EXPECT_TRUE(is_loopback_relay_url(yes)) << yes;
  }
  for (const char* no : {"ws://127.0.0.2:3000", "wss://localhost.example", "wss://relay.example", "localhost", "",
                         "ws://[::2]"}) {
    EXPECT_FALSE(is_loopback_relay_url(no)) << no;
  }
  EXPECT_EQ(loopback_relay_refusal(),
            "Pairing QR would point at this computer's localhost. The phone cannot reach it. Set "
            "PLATFORM_TENANT_URL=wss://" + kHost + ".");
}

class DiscoverTest : public ::testing::Test {
 protected:
  // limits() returns a reference to shared settings, so a shortened limit would otherwise leak
  // into later tests.
  void TearDown() override { limits() = PairingLimits{}; }
  RelayDiscovery discover(const std::string& tenant_relay) {
    // The 15 seconds bound the test as a whole; the request has its own limit in
    // limits().relay_info.
    return async::test::run(rt_, discover_pairing_relay(tenant_relay), std::chrono::seconds(15));
  }
  async::Runtime rt_{2};
};

TEST_F(DiscoverTest, ReadsTheDocumentWhateverTheStatus) {
  const std::string doc = R"({"name":"x","pairing_relay_url":"wss://pair.example/p"})";
  struct Case {
    std::string response;
    RelayDiscovery want;
  };
  // The body decides and the status does not: a 404 carrying the document still names the relay.
  // White space around the JSON is accepted, but one stray character after it makes the document
  // unusable and the same relay is used.
  const std::vector<Case> cases = {
      {MiniHttp::response(200, doc, "Content-Type: application/nostr+json\r\n"), RelayDiscovery::named("wss://pair.example/p")},
      {MiniHttp::response(404, doc), RelayDiscovery::named("wss://pair.example/p")},
      {MiniHttp::response(200, " \n{\"supported_nips\":[1,43]}\n "), RelayDiscovery::pair_path()},
      {MiniHttp::response(404, "<html><body>Not Found</body></html>"), RelayDiscovery::same_relay()},
      {MiniHttp::response(200, doc + "x"), RelayDiscovery::same_relay()},
      {MiniHttp::response(200, ""), RelayDiscovery::same_relay()},
  };
  for (const auto& c : cases) {
    // A new server for each case keeps its request list to that one call, which the count of 1
    // below depends on.
    MiniHttp server([&](const std::string&) { return c.response; });
    EXPECT_EQ(discover(server.ws_origin()), c.want) << c.response;
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The ws origin is asked over plain HTTP at the root path.
    EXPECT_EQ(reqs[0].rfind("GET / HTTP/1.1\r\n", 0), 0u) << reqs[0];
    EXPECT_NE(reqs[0].find("\r\nAccept: application/nostr+json\r\n"), std::string::npos) << reqs[0];
  }
}

TEST_F(DiscoverTest, FollowsRedirects) {
  MiniHttp server([](const std::string& head) -> std::optional<std::string> {
    // The Location is relative, so it must be resolved against the first URL to reach this server
    // again.
    if (head.rfind("GET / ", 0) == 0) return MiniHttp::response(302, "", "Location: /nip11\r\n");
    return MiniHttp::response(200, R"({"pairing_relay_url":"wss://p.example"})");
  });
  EXPECT_EQ(discover(server.ws_origin()), RelayDiscovery::named("wss://p.example"));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The Accept header must be sent again after the redirect, or a server could answer with a page
  // instead of the document.
  EXPECT_NE(reqs[1].find("\r\nAccept: application/nostr+json\r\n"), std::string::npos);
}

TEST_F(DiscoverTest, NetworkFaultsFallBackToTheSameRelay) {
  // The shorter limit keeps the wait for the silent server brief; the check below allows 3
  // seconds, ten times as much, for slow machines.
  limits().relay_info = std::chrono::milliseconds(300);
  {
    // Giving no answer makes MiniHttp hold the connection open, so only the time limit can end
    // this request.
    MiniHttp silent([](const std::string&) { return std::nullopt; });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(discover(silent.ws_origin()), RelayDiscovery::same_relay());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  }
  std::string closed;
  {
    // This server lives just long enough to learn a port. After its destructor nothing listens
    // there, so the connection fails at once instead of timing out.
    MiniHttp gone([](const std::string&) { return std::nullopt; });
    closed = gone.ws_origin();
  }
  EXPECT_EQ(discover(closed), RelayDiscovery::same_relay());
}
