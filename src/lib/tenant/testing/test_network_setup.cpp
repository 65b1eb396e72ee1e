/*
 * Turns test-network flags into a TestNetwork and puts it in force. Flags are recognised first,
 * then added one by one with their values to a structure the caller owns, and the finished
 * structure is installed, after which lookups see it. The curl entries are made from a structure
 * directly and do not need it to be installed.
 */
#include "lib/tenant/testing/test_network_setup.hpp"

#include <charconv>
#include <string>

#include "base/common/text.hpp"
#include "base/url/url.hpp"
#include "lib/tenant/testing/slot.hpp"

namespace tavrin::tenant {
namespace {

// A domain name as a URL's host: no scheme, port, path or user part, not an address.
Result<std::string> host_name(std::string_view flag, std::string_view text) {
  const std::string lowered = text::ascii_lower(text);
  auto u = url::parse("https://" + lowered + "/");
  // The parsed host must equal the whole lowered text. "a.test:8443" and "a.test/x" therefore
  // fail, because the host is only a part of them.
  if (!u || u->host_kind() != url::HostKind::Domain || u->host() != lowered || u->port() ||
      !u->username().empty()) {
    return err(std::string(flag) + ": not a host name: \"" + std::string(text) + "\"");
  }
  return u->host();
}

}  // namespace

const char* const kTestNetworkUsage =
    "  --test-host HOST=PORT         connect to 127.0.0.1:PORT for HOST; the URL, the Host header, the\n"
    "                                TLS server name and the certificate check stay HOST's (repeatable)\n"
    "  --test-tenant-host HOST       the built-in tenant host (origin rule, default tenant URL)\n"
    "  --ca-file FILE                trust this CA bundle for native HTTP instead of the system's\n"
    "  --ws-ca-file FILE             the same for the chat and pairing relay sockets\n";

bool is_test_network_flag(std::string_view flag) {
  return flag == "--test-host" || flag == "--test-tenant-host" || flag == "--ca-file" || flag == "--ws-ca-file";
}

// Fields are written only after their checks, so a rejected value leaves the network as it was.
// Repeating a file flag or --test-tenant-host replaces the earlier value.
Status add_test_network_flag(TestNetwork& network, std::string_view flag, std::string_view value) {
  if (flag == "--ca-file" || flag == "--ws-ca-file") {
    if (value.empty()) return err(std::string(flag) + ": the file name is empty");
    (flag == "--ca-file" ? network.http_ca_file : network.ws_ca_file) = std::string(value);
    return {};
  }
  if (flag == "--test-tenant-host") {
    auto host = host_name(flag, value);
    if (!host) return std::move(host).take_error();
    network.builtin_tenant_host = std::move(*host);
    return {};
  }
  if (flag == "--test-host") {
    const auto eq = value.rfind('=');
    if (eq == std::string_view::npos) return err("--test-host: expected HOST=PORT, got \"" + std::string(value) + "\"");
    auto host = host_name(flag, value.substr(0, eq));
    if (!host) return std::move(host).take_error();
    const std::string_view digits = value.substr(eq + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first character that is no digit, so end must reach the end of the
    // text: "80x" is refused. "70000" parses but fails the range test, which also makes the cast
    // to 16 bits lossless.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
      return err("--test-host: not a port number: \"" + std::string(digits) + "\"");
    }
    // emplace does not overwrite an existing key. Hosts were lowered before, so "A.test" and
    // "a.test" count as the same route.
    if (!network.routes.emplace(*host, static_cast<std::uint16_t>(port)).second) {
      return err("--test-host: " + *host + " is routed twice");
    }
    return {};
  }
  return err("not a test-network flag: " + std::string(flag));
}

std::vector<std::string> curl_connect_to(const TestNetwork& network) {
  std::vector<std::string> entries;
  for (const auto& [host, port] : network.routes) {
    entries.push_back(host + "::" + std::string(kTestRouteAddress) + ":" + std::to_string(port));
  }
  return entries;
}

void install_test_network(TestNetwork network) {
  // Never freed: a reader may still hold the one it loaded.
  detail::test_network_slot().store(new TestNetwork(std::move(network)), std::memory_order_release);
}

}  // namespace tavrin::tenant
