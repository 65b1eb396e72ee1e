#pragma once
// The one place the test network is kept; written by install_test_network only.
#include <atomic>

#include "lib/tenant/test_network.hpp"

namespace tavrin::tenant::detail {

std::atomic<const TestNetwork*>& test_network_slot();

}  // namespace tavrin::tenant::detail
