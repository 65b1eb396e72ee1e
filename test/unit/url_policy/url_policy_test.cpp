/*
 * Checks which URLs check_host_http_url accepts and the exact text of each refusal. Two tables run
 * with the fixture's environment cleared, so that the built-in hosts apply; a third test sets the
 * variables step by step and looks at the effect on the next call. URLs and expected errors are
 * built from the deployment constants, so the tables follow a change of those hosts. The loopback
 * helper is tested apart from the fixture, on bare host names.
 */
#include "host_http/url_policy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "deployment.hpp"
#include "test/support/env_guard.hpp"

namespace {

using tavrin::host_http::check_host_http_url;
using tavrin::host_http::is_loopback_host;
using tavrin::testing::EnvGuard;

const std::string kHost(tavrin::deployment::kTenantHost);
const std::string kComputer(tavrin::deployment::kIsolatedComputerHost);
const std::string kUpdate(tavrin::deployment::kUpdateHost);

// Joins host and path without adding a slash, so the tables can also pass a port such as
// ":8443/directory", a backslash path or nothing at all.
std::string tenant(const std::string& path) { return "https://" + kHost + path; }
// The expected origin varies with the configured tenant, but the subdomain pattern names the
// built-in host in every case. {slug} is literal text of the message.
std::string origin_error(const std::string& origin, const std::string& expected) {
  return "origin not allowed: " + origin + " (expected " + expected + " or https://{slug}." + kHost + ")";
}

class UrlPolicyTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. A value set in the developer's shell would otherwise
  // change the accepted origins and the expected part of the error texts.
  void SetUp() override {
    env.unset("PLATFORM_TENANT_URL");
    env.unset("PLATFORM_ISOLATED_COMPUTER_HOST");
    env.unset("ISOLATED_COMPUTER_HOST");
  }
  EnvGuard env;
};

TEST_F(UrlPolicyTest, AcceptedUrls) {
  const std::string accepted[] = {
      // Every row of the path table, as a text prefix where it is one.
      tenant("/directory"), tenant("/directoryx"), tenant("/directory/members?x=1"), tenant("/brain"),
      tenant("/brainstorm"), tenant("/presenter/x"), tenant("/computer"), tenant("/computers"), tenant("/s/"),
      tenant("/s/abc"), tenant("/events"), tenant("/eventsource"), tenant("/media/x.png"), tenant("/_liveness"),
      tenant("/upload"), tenant("/upload?x#y"),
      // Judged by the resolved path.
      tenant("/x/../brain"), tenant("/directory/../upload"), tenant("/a/%2e%2e/events"), tenant("\\media\\x"),
      // Tenant subdomains, written in any case, with the default port or a trailing dot.
      "https://acme." + kHost + "/directory", "HTTPS://ACME." + kHost + ":443/brain",
      "https://acme." + kHost + "./events", "https://user:pw@acme." + kHost + "/media",
      // The single update-feed document, query included.
      "https://" + kUpdate + "/platform/latest.json", "https://" + kUpdate + "/platform/latest.json?target=linux",
      "https://" + kUpdate + "/platform/x/../latest.json",
      // Loopback services, any port, no origin test; "/api" only here.
      "http://localhost:5173/api/x", "http://LOCALHOST/api", "https://127.0.0.1/events", "http://127.0.0.1:7777/apix",
      "http://[::1]:8080/api", "http://[0:0:0:0:0:0:0:1]/api", "http://0x7f.1/api", "http://127.1:9/brain",
      // The isolated-computer host, for its two paths.
      "https://" + kComputer + "/computer/session", "https://" + kComputer + "/s/abc",
  };
  for (const auto& url : accepted) {
    auto s = check_host_http_url(url);
    EXPECT_TRUE(s.ok()) << url << ": " << s.error();
  }
}

TEST_F(UrlPolicyTest, RefusedUrlsAndTheirTexts) {
  const std::string expected = "https://" + kHost;
  struct Case {
    std::string url, error;
  } cases[] = {
      {"directory", "invalid URL: relative URL without a base"},
      {"", "invalid URL: relative URL without a base"},
      {"https://", "invalid URL: empty host"},
      {tenant(":99999/directory"), "invalid URL: invalid port number"},
      {"https://256.1.1.1/directory", "invalid URL: invalid IPv4 address"},
      {"https://[::1/api", "invalid URL: invalid IPv6 address"},
      {"https://a b/directory", "invalid URL: invalid domain character"},
      {"https://xn--a/directory", "invalid URL: invalid international domain name"},
      {"mailto:ops@example.org", "URL missing host"},
      {"file:///directory", "URL missing host"},
      {"sc:/directory", "URL missing host"},
      {"ftp://" + kHost + "/directory", "HTTP scheme not allowed: ftp://" + kHost},
      {"wss://" + kHost + "/directory", "HTTP scheme not allowed: wss://" + kHost},
      {"http://" + kHost + "/directory", "HTTP scheme not allowed: http://" + kHost},
      {"http://" + kUpdate + "/platform/latest.json", "HTTP scheme not allowed: http://" + kUpdate},
      {"http://127.0.0.2/api", "HTTP scheme not allowed: http://127.0.0.2"},
      {"http://localhost.:3000/api", "HTTP scheme not allowed: http://localhost."},
      {"file://server/directory", "HTTP scheme not allowed: file://server"},
      {tenant("/"), "path not allowed: /"},
      {tenant(""), "path not allowed: /"},
      {tenant("/s"), "path not allowed: /s"},
      {tenant("/uploads"), "path not allowed: /uploads"},
      {tenant("/_liveness/x"), "path not allowed: /_liveness/x"},
      {tenant("/api/x"), "path not allowed: /api/x"},
      {tenant("/directory/../api"), "path not allowed: /api"},
      {tenant("/Directory"), "path not allowed: /Directory"},
      {tenant("/%64irectory"), "path not allowed: /%64irectory"},
      {tenant("/platform/latest.json"), "path not allowed: /platform/latest.json"},
      {"https://" + kUpdate + "/platform/latest.json/x", "path not allowed: /platform/latest.json/x"},
      {"https://" + kUpdate + "/directory", origin_error("https://" + kUpdate, expected)},
      {"https://" + kComputer + "/brain", origin_error("https://" + kComputer, expected)},
      {"https://" + kComputer + ":8443/computer", origin_error("https://" + kComputer + ":8443", expected)},
      {tenant(":8443/directory"), origin_error(expected + ":8443", expected)},
      {"https://evil.example/directory", origin_error("https://evil.example", expected)},
      {"https://" + kHost + ".evil.example/directory", origin_error("https://" + kHost + ".evil.example", expected)},
      {"https://api." + kHost + "/directory", origin_error("https://api." + kHost, expected)},
      {"https://a.b." + kHost + "/directory", origin_error("https://a.b." + kHost, expected)},
  };
  for (const auto& c : cases) {
    auto s = check_host_http_url(c.url);
    ASSERT_FALSE(s.ok()) << c.url;
    EXPECT_EQ(s.error(), c.error) << c.url;
  }
}

TEST_F(UrlPolicyTest, ConfiguredTenantAndIsolatedComputer) {
  // The relay address is turned into a web origin: wss becomes https, the port stays and /relay is
  // dropped. A URL without a port means 443 and so does not match 8443.
  env.set("PLATFORM_TENANT_URL", "wss://other.example:8443/relay");
  EXPECT_TRUE(check_host_http_url("https://other.example:8443/brain").ok());
  auto refused = check_host_http_url("https://other.example/brain");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), origin_error("https://other.example", "https://other.example:8443"));
  // The built-in tenant keeps its subdomains whatever tenant is configured.
  EXPECT_TRUE(check_host_http_url("https://acme." + kHost + "/brain").ok());

  // A change of the environment counts from the next call.
  env.set("PLATFORM_TENANT_URL", "wss://third.example");
  EXPECT_FALSE(check_host_http_url("https://other.example:8443/brain").ok());
  EXPECT_TRUE(check_host_http_url("https://third.example/brain").ok());

  // Here too only the origin counts: /desk/ is ignored, so /computer/x is accepted without it. The
  // port is part of the match.
  env.set("PLATFORM_ISOLATED_COMPUTER_HOST", "https://pc.example:9443/desk/");
  EXPECT_TRUE(check_host_http_url("https://pc.example:9443/computer/x").ok());
  EXPECT_TRUE(check_host_http_url("https://pc.example:9443/s/x").ok());
  EXPECT_FALSE(check_host_http_url("https://pc.example:9443/brain").ok());
  EXPECT_FALSE(check_host_http_url("https://pc.example/computer/x").ok());
  // The configured computer replaces the built-in one, whereas the built-in tenant's subdomains
  // stay valid beside a configured tenant.
  EXPECT_FALSE(check_host_http_url("https://" + kComputer + "/computer/x").ok());
  // No case folding: a base URL written in capitals never matches the lower-cased origin.
  env.set("PLATFORM_ISOLATED_COMPUTER_HOST", "PC.example");
  EXPECT_FALSE(check_host_http_url("https://pc.example/computer").ok());
}

TEST(LoopbackHost, OnlyTheThreeNames) {
  struct Case {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true}, {"LOCALHOST", true}, {"127.0.0.1", true}, {"[::1]", true}, {"::1", true},
      {"[::1", false}, {"127.0.0.2", false}, {"0.0.0.0", false}, {"[0:0:0:0:0:0:0:1]", false},
      {"localhost.", false}, {"0x7f.1", false}, {"[::ffff:127.0.0.1]", false}, {"", false},
      {"\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94",
       false},  // full-width letters are not lower-cased into ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

}  // namespace
