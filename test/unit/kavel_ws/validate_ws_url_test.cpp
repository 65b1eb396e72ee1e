/*
 * These tests fix which WebSocket URLs validate_ws_url lets through and the exact error text for
 * the ones it refuses. Plain ws is accepted for the loopback names, while wss also reaches the
 * tenant host and its subdomains on the default port. The checks run in a fixed order, which
 * decides the text: parsing, then host, then scheme, then origin. The allowed tenant comes from
 * PLATFORM_TENANT_URL at each call, so the fixture clears that variable before a test starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "deployment.hpp"
#include "kavel_ws/kavel_ws.hpp"
#include "test/support/env_guard.hpp"

namespace {

using tavrin::kavel_ws::validate_ws_url;
using tavrin::testing::EnvGuard;

const std::string kHost(tavrin::deployment::kTenantHost);

// The origin in the text is the normalised one: path and default port are gone, other ports stay.
// For wss on port 8443 the text therefore ends the origin in :8443.
std::string origin_error(const std::string& origin, const std::string& expected) {
  return "WebSocket origin not allowed: " + origin + " (expected " + expected + " or wss://{slug}." + kHost + ")";
}

class ValidateWsUrlTest : public ::testing::Test {
 protected:
  // A value set in the developer's own environment would otherwise change the expected origin and
  // break the texts.
  void SetUp() override { env.unset("PLATFORM_TENANT_URL"); }
  EnvGuard env;
};

TEST_F(ValidateWsUrlTest, Accepted) {
  // Scheme and host are compared without regard to case, and :443 counts as no port at all for
  // wss. The loopback names may use any port, the tenant host may not.
  const std::string accepted[] = {
      "ws://localhost:7000/relay", "ws://127.0.0.1/", "ws://[::1]:9/x", "ws://LOCALHOST:1", "WS://localhost/",
      "wss://localhost/", "wss://127.0.0.1:5/", "wss://" + kHost, "wss://" + kHost + ":443/x",
      "wss://acme." + kHost + "/relay?x=1", "WSS://Acme." + kHost + "/",
  };
  // gtest evaluates the streamed part only when the check fails, so error() is not called on a
  // good result.
  for (const auto& url : accepted) EXPECT_TRUE(validate_ws_url(url).ok()) << url << ": " << validate_ws_url(url).error();
}

TEST_F(ValidateWsUrlTest, RefusedWithTheirTexts) {
  const std::string expected = "wss://" + kHost;
  // The last case guards the end of the host match: a host that merely begins with the tenant host
  // must be refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"relay", "invalid WebSocket URL: relative URL without a base"},
      {"", "invalid WebSocket URL: relative URL without a base"},
      {"wss://", "invalid WebSocket URL: empty host"},
      {"wss://host:99999/", "invalid WebSocket URL: invalid port number"},
      {"wss://[::1/", "invalid WebSocket URL: invalid IPv6 address"},
      {"wss://1.2.3.256/", "invalid WebSocket URL: invalid IPv4 address"},
      // The host is tested before the scheme.
      {"mailto:someone@example.com", "WebSocket URL missing host"},
      {"file:///etc/passwd", "WebSocket URL missing host"},
      {"ws:/relay", "WebSocket scheme not allowed: ws://relay"},  // a special scheme takes "relay" as its host
      {"ws://example.com/", "WebSocket scheme not allowed: ws://example.com"},
      {"ws://127.0.0.2/", "WebSocket scheme not allowed: ws://127.0.0.2"},
      {"ws://" + kHost + "/", "WebSocket scheme not allowed: ws://" + kHost},
      {"https://localhost/", "WebSocket scheme not allowed: https://localhost"},
      {"http://Example.COM/", "WebSocket scheme not allowed: http://example.com"},
      {"foo://bar/", "WebSocket scheme not allowed: foo://bar"},
      {"wss://evil.example/", origin_error("wss://evil.example", expected)},
      {"wss://" + kHost + ":8443/", origin_error("wss://" + kHost + ":8443", expected)},
      {"wss://acme." + kHost + ":444/", origin_error("wss://acme." + kHost + ":444", expected)},
      {"wss://" + kHost + ".evil.example/", origin_error("wss://" + kHost + ".evil.example", expected)},
  };
  for (const auto& [url, want] : cases) {
    auto r = validate_ws_url(url);
    // This has to stop the test, because error() below is meaningful only for a failed result.
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error(), want) << url;
  }
}

TEST_F(ValidateWsUrlTest, FollowsTheConfiguredTenantAtEachCall) {
  env.set("PLATFORM_TENANT_URL", "wss://chat.example.org:8443/base");
  EXPECT_TRUE(validate_ws_url("wss://chat.example.org:8443/relay").ok());
  // Without a port the origin means 443, which differs from the configured 8443, so the port is
  // part of the match.
  EXPECT_EQ(validate_ws_url("wss://chat.example.org/relay").error(),
            origin_error("wss://chat.example.org", "wss://chat.example.org:8443"));
  // Tenant subdomains of the built-in host stay allowed.
  EXPECT_TRUE(validate_ws_url("wss://acme." + kHost + "/").ok());
  // The same process now expects the built-in host again, which would fail if the tenant were
  // remembered from the first call.
  env.unset("PLATFORM_TENANT_URL");
  EXPECT_TRUE(validate_ws_url("wss://" + kHost + "/").ok());
  EXPECT_FALSE(validate_ws_url("wss://chat.example.org:8443/relay").ok());
}

}  // namespace
