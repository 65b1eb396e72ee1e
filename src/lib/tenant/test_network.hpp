#pragma once
// How test programs point the native network services at a test tenant that plays hosts of a test
// domain: such a host is connected to on a loopback port while the URL, the Host header, the TLS
// server name and the certificate check stay the host's, and a test authority is trusted instead
// of the system's store. The shipped program never sets any of it: the setter is in the
// tavrin_tenant_testing library, which only test programs link, so there every lookup below finds
// nothing and the compiled settings hold.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::tenant {

// Where a routed host is connected to.
inline constexpr std::string_view kTestRouteAddress = "127.0.0.1";

struct TestNetwork {
  // Host (lower case, as the URL parser writes it) to the loopback port that serves it.
  std::map<std::string, std::uint16_t, std::less<>> routes;
  std::optional<std::string> http_ca_file;  // native HTTP requests and event streams
  std::optional<std::string> ws_ca_file;    // the chat socket and the pairing relay socket
  // Stands in for the compiled tenant host (the default tenant URL and the tenant origin rule).
  std::optional<std::string> builtin_tenant_host;
};

// The test network in force, or null. Installed before any network service starts; never changes
// while one runs.
const TestNetwork* test_network();

// The loopback port a test route gives `host`, if any.
std::optional<std::uint16_t> test_route(std::string_view host);

}  // namespace tavrin::tenant
