/*
 * Pins down how the tenant's and the isolated computer's addresses follow from the environment,
 * and which origins pass as the tenant's. The functions under test take no configuration as an
 * argument, so the tests steer them through environment variables. The fixture clears these before
 * each test and its guard restores them afterwards, so a test starts from the built-in hosts and
 * sets only what it needs. One test also swaps the built-in host itself with
 * install_test_network(), which the guard does not cover and the test has to take back.
 */
#include "lib/tenant/tenant.hpp"

#include <gtest/gtest.h>

#include <string>

#include "deployment.hpp"
#include "lib/tenant/testing/test_network_setup.hpp"
#include "test/support/env_guard.hpp"

namespace {

using namespace tavrin::tenant;
using tavrin::testing::EnvGuard;

// Taken from the deployment header, so the tables below follow the configured hosts and do not
// repeat their names.
const std::string kHost(tavrin::deployment::kTenantHost);
const std::string kComputerHost(tavrin::deployment::kIsolatedComputerHost);

class TenantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell that runs the tests may have these set, which would change the expected defaults.
    env.unset("PLATFORM_TENANT_URL");
    env.unset("PLATFORM_ISOLATED_COMPUTER_HOST");
    env.unset("ISOLATED_COMPUTER_HOST");
  }
  // GoogleTest makes a new fixture object for each test, so this guard's destructor runs, and
  // restores, after every one.
  EnvGuard env;
};

TEST_F(TenantTest, UnsetTenantUrlFallsBackToTheBuiltInHost) {
  // Absent, empty, ASCII and Unicode white space, and text that is not UTF-8 all count as unset.
  for (const char* value : {static_cast<const char*>(nullptr), "", "  \t\n", "\xC2\xA0\xE3\x80\x80", "\xFF\xFE"}) {
    // A null entry stands for an absent variable, which is a different case from one set to an
    // empty text.
    if (value) {
      env.set("PLATFORM_TENANT_URL", value);
    } else {
      env.unset("PLATFORM_TENANT_URL");
    }
    EXPECT_EQ(tenant_url(), "wss://" + kHost);
    EXPECT_EQ(tenant_ws_origin(), "wss://" + kHost);
    EXPECT_EQ(tenant_http_origin(), "https://" + kHost);
  }
}

TEST_F(TenantTest, OriginsOfConfiguredTenantUrls) {
  struct Case {
    std::string value, url, ws_origin, http_origin;
  } cases[] = {
      {" \xE2\x80\x83wss://acme.example.org/ \n", "wss://acme.example.org/", "wss://acme.example.org",
       "https://acme.example.org"},
      {"ws://127.0.0.1:3000", "ws://127.0.0.1:3000", "ws://127.0.0.1:3000", "http://127.0.0.1:3000"},
      {"wss://acme.example.org:443/relay", "wss://acme.example.org:443/relay", "wss://acme.example.org",
       "https://acme.example.org"},
      {"wss://acme.example.org:8443", "wss://acme.example.org:8443", "wss://acme.example.org:8443",
       "https://acme.example.org:8443"},
      // A bare host is no URL: the WebSocket origin falls back, the HTTP origin gets "http://".
      {"acme.example.org", "acme.example.org", "wss://" + kHost, "http://acme.example.org"},
      // The scheme is not checked for the WebSocket origin.
      {"https://acme.example.org/x", "https://acme.example.org/x", "https://acme.example.org",
       "https://acme.example.org"},
      {"mailto:ops@example.org", "mailto:ops@example.org", "null", "http://example.org"},
      // The prefix rewrite is case-sensitive: "WSS://" gets "http://" in front.
      {"WSS://Acme.Example.org", "WSS://Acme.Example.org", "wss://acme.example.org", "http://wss"},
      // Nothing parses: both fall back.
      {"wss://", "wss://", "wss://" + kHost, "http://wss"},
      {"wss://a b", "wss://a b", "wss://" + kHost, "https://" + kHost},
  };
  for (const auto& c : cases) {
    env.set("PLATFORM_TENANT_URL", c.value);
    EXPECT_EQ(tenant_url(), c.url) << c.value;
    EXPECT_EQ(tenant_ws_origin(), c.ws_origin) << c.value;
    EXPECT_EQ(tenant_http_origin(), c.http_origin) << c.value;
  }
}

// Guards against caching: after each change the next call must give the new value, and the origin
// that passed a moment ago must be refused.
TEST_F(TenantTest, EnvironmentIsReadOnEveryCall) {
  env.set("PLATFORM_TENANT_URL", "wss://one.example");
  EXPECT_EQ(tenant_ws_origin(), "wss://one.example");
  EXPECT_TRUE(is_tenant_ws_origin("wss://one.example"));
  env.set("PLATFORM_TENANT_URL", "wss://two.example");
  EXPECT_EQ(tenant_ws_origin(), "wss://two.example");
  EXPECT_FALSE(is_tenant_ws_origin("wss://one.example"));
  env.set("PLATFORM_ISOLATED_COMPUTER_HOST", "pc-one.example");
  EXPECT_EQ(isolated_computer_base_url(), "https://pc-one.example");
  env.set("PLATFORM_ISOLATED_COMPUTER_HOST", "pc-two.example");
  EXPECT_EQ(isolated_computer_base_url(), "https://pc-two.example");
}

// The rows mark out the rule from both sides. One label may stand before the host, 2 to 32
// characters long: "ab" and 32 letters pass, "a" and 33 letters do not. It may not begin or end
// with a dash, hold an underscore or be split by a dot. The scheme must match and the port must be
// the default one, while path, query, fragment and user name play no part.
TEST_F(TenantTest, SubdomainRule) {
  const std::string label32(32, 'a');
  const std::string label33(33, 'a');
  struct Case {
    std::string origin;
    bool wss;
  } cases[] = {
      {"wss://" + kHost, true},
      {"wss://ab." + kHost, true},
      {"wss://" + label32 + "." + kHost, true},
      {"wss://a-1." + kHost, true},
      {"wss://ACME." + kHost, true},  // lower-cased first
      {"wss://acme." + kHost + ".", true},
      {"wss://acme." + kHost + "..", true},
      {"wss://acme." + kHost + ":443", true},  // the default port counts as none
      {"wss://acme." + kHost + "/path?q#f", true},
      {"wss://user@acme." + kHost, true},
      {"wss://a." + kHost, false},
      {"wss://" + label33 + "." + kHost, false},
      {"wss://-ab." + kHost, false},
      {"wss://ab-." + kHost, false},
      {"wss://a_b." + kHost, false},
      {"wss://a.b." + kHost, false},
      {"wss://\xC3\xA9t\xC3\xA9." + kHost, true},  // its ASCII form "xn--t-..." keeps to the rule
      {"wss://acme." + kHost + ":8443", false},
      {"wss://acme." + kHost + ":0", false},
      {"ws://acme." + kHost, false},
      {"https://acme." + kHost, false},
      {"wss://evil" + kHost, false},
      {"wss://" + kHost + ".evil.example", false},
      {"wss://." + kHost, false},
      {"wss://", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Both checks can agree on every row because the tenant URL is unset: the configured origin is
    // then the built-in host, which the subdomain rule accepts as well.
    EXPECT_EQ(is_tenant_subdomain_origin(c.origin, "wss"), c.wss) << c.origin;
    EXPECT_EQ(is_tenant_ws_origin(c.origin), c.wss) << c.origin;
  }
  // The same rule under "https" for the HTTP services.
  EXPECT_TRUE(is_tenant_http_origin("https://acme." + kHost));
  EXPECT_TRUE(is_tenant_http_origin("https://" + kHost));
  EXPECT_FALSE(is_tenant_http_origin("wss://acme." + kHost));
  EXPECT_FALSE(is_tenant_http_origin("https://acme." + kHost + ":8443"));
}

TEST_F(TenantTest, ReservedLabelsNeverNameATenant) {
  // All of these are plain letters, 2 to 9 of them, so they would pass the subdomain rule; only
  // the reserved list can refuse them. The whole label is compared: "ns" is refused and "nsx" is
  // not.
  for (const char* label : {"ns", "mx", "www", "ftp", "api", "cdn", "mail", "join", "pair", "test", "admin", "local",
                            "caddy", "relay", "brain", "staging", "preview", "computer", "localhost", "directory",
                            "downloads"}) {
    EXPECT_FALSE(is_tenant_ws_origin("wss://" + std::string(label) + "." + kHost)) << label;
    EXPECT_FALSE(is_tenant_http_origin("https://" + std::string(label) + "." + kHost)) << label;
    // A longer label that merely contains a reserved one is a tenant.
    EXPECT_TRUE(is_tenant_http_origin("https://" + std::string(label) + "x." + kHost)) << label;
  }
}

TEST_F(TenantTest, ConfiguredOriginPassesOnlyByteForByte) {
  EXPECT_FALSE(is_tenant_ws_origin("ws://" + kHost));
  EXPECT_FALSE(is_tenant_http_origin("http://" + kHost));
  env.set("PLATFORM_TENANT_URL", "ws://" + kHost);
  EXPECT_TRUE(is_tenant_ws_origin("ws://" + kHost));
  EXPECT_TRUE(is_tenant_http_origin("http://" + kHost));
  EXPECT_FALSE(is_tenant_ws_origin("ws://" + kHost + "/"));

  // Another tenant: its own origin passes, its subdomains do not; the built-in host still does.
  env.set("PLATFORM_TENANT_URL", "wss://other.example:8443");
  EXPECT_TRUE(is_tenant_ws_origin("wss://other.example:8443"));
  // Equality includes the port: without ":8443" this is another origin, and the host is not the
  // built-in one that the subdomain rule knows.
  EXPECT_FALSE(is_tenant_ws_origin("wss://other.example"));
  EXPECT_FALSE(is_tenant_ws_origin("wss://acme.other.example:8443"));
  EXPECT_TRUE(is_tenant_ws_origin("wss://acme." + kHost));
  EXPECT_TRUE(is_tenant_http_origin("https://other.example:8443"));
}

// A test program's stand-in for the built-in host takes the compiled host's place everywhere:
// the default tenant URL and the subdomain rule, whatever "PLATFORM_TENANT_URL" says.
TEST_F(TenantTest, TestProgramsStandInForTheBuiltInHost) {
  TestNetwork network;
  network.builtin_tenant_host = "tavrin.test";
  install_test_network(network);
  EXPECT_EQ(builtin_tenant_host(), "tavrin.test");
  EXPECT_EQ(tenant_url(), "wss://tavrin.test");
  // From here the configured origin and the built-in host differ, so the table can tell which of
  // the two lets an origin pass.
  env.set("PLATFORM_TENANT_URL", "wss://other.example");
  struct Case {
    std::string origin;
    bool tenant;
  } cases[] = {
      {"wss://team-a.tavrin.test", true},  {"wss://tavrin.test", true},
      {"wss://test.tavrin.test", false},   {"wss://a.b.tavrin.test", false},
      {"wss://team-a." + kHost, false},    {"wss://other.example", true},
      {"wss://team-a.tavrin.test:8443", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_tenant_ws_origin(c.origin), c.tenant) << c.origin;
  EXPECT_TRUE(is_tenant_http_origin("https://team-b.tavrin.test"));

  install_test_network({});
  EXPECT_EQ(builtin_tenant_host(), kHost);
  EXPECT_FALSE(is_tenant_ws_origin("wss://team-a.tavrin.test"));
}

TEST_F(TenantTest, IsolatedComputerBaseUrl) {
  EXPECT_EQ(isolated_computer_base_url(), "https://" + kComputerHost);
  env.set("PLATFORM_ISOLATED_COMPUTER_HOST", "  ");
  EXPECT_EQ(isolated_computer_base_url(), "https://" + kComputerHost);

  struct Case {
    std::string first, second, expected;
  } cases[] = {
      {" https://pc.example:8443/desk/x// ", "", "https://pc.example:8443"},
      {"wss://pc.example", "", "https://pc.example"},
      {"ws://pc.example:1/", "", "https://pc.example:1"},
      {"http://pc.example", "other.example", "https://pc.example"},
      {"", "http://other.example:9/x", "https://other.example:9"},
      {"\t", "other.example", "https://other.example"},
      {"HTTPS://pc.example", "", "https://HTTPS:"},  // the prefixes are case-sensitive
      {"https://https://pc.example", "", "https://https:"},  // only one prefix is removed
  };
  for (const auto& c : cases) {
    // An empty text in the table means an absent variable; blank ones are covered by the "  "
    // above and the tab in the table.
    if (c.first.empty()) {
      env.unset("PLATFORM_ISOLATED_COMPUTER_HOST");
    } else {
      env.set("PLATFORM_ISOLATED_COMPUTER_HOST", c.first);
    }
    if (c.second.empty()) {
      env.unset("ISOLATED_COMPUTER_HOST");
    } else {
      env.set("ISOLATED_COMPUTER_HOST", c.second);
    }
    EXPECT_EQ(isolated_computer_base_url(), c.expected) << c.first << " / " << c.second;
  }
}

TEST_F(TenantTest, LoopbackTargets) {
  struct Case {
    const char* target;
    bool loopback;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"/api/x", true},
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"localhost:3000", true},
      {"http://localhost:3000/x", true},
      {"HTTP://localhost", false},  // the scheme prefixes are case-sensitive
      {"https://127.0.0.1", true},
      {"ws://https://localhost", false},  // prefixes are removed in a fixed order
      {"http://http://https://localhost", true},
      {"wss://LOCALHOST:443/path", true},
      {" ws://127.0.0.1:3000 ", true},
      {"[::1]", true},
      {"http://[::1]:8080/x", true},
      {"::1", true},
      {"[::1", false},
      {"[::2]", false},
      {"127.0.0.2", false},
      {"localhost.", false},
      {"localhost.example", false},
      {"https://example.org", false},
      {"0x7f.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_target(c.target), c.loopback) << c.target;
}

}  // namespace
