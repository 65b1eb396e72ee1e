#pragma once
// The test programs' side of the test network (lib/tenant/test_network.hpp): reading its flags
// and installing it. Only test programs link this library; the shipped program cannot reach it.
#include <string>
#include <string_view>
#include <vector>

#include "base/common/result.hpp"
#include "lib/tenant/test_network.hpp"

namespace tavrin::tenant {

// The usage lines of the flags below.
extern const char* const kTestNetworkUsage;

// Whether `flag` is one of the test-network flags (each takes one value):
//   --test-host HOST=PORT     connect to the loopback port PORT for HOST (repeatable)
//   --test-tenant-host HOST   the built-in tenant host for the origin rule and the default tenant URL
//   --ca-file FILE            trust this CA bundle for native HTTP instead of the system's
//   --ws-ca-file FILE         the same for the chat and pairing relay sockets
bool is_test_network_flag(std::string_view flag);

// Adds one flag and its value to `network`. Error: what is wrong with the value, naming the flag.
Status add_test_network_flag(TestNetwork& network, std::string_view flag, std::string_view value);

// curl's CURLOPT_CONNECT_TO entries ("HOST::127.0.0.1:PORT") for the network's routes: for a
// client with a curl handle of its own that does not read the installed network (the updater).
std::vector<std::string> curl_connect_to(const TestNetwork& network);

// Puts `network` in force for the rest of the process. Call before any network service starts
// (a unit test may call it again between tests; the earlier one is kept alive for late readers).
void install_test_network(TestNetwork network);

}  // namespace tavrin::tenant
