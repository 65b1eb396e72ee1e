/*
 * Keeps one process-wide atomic pointer to the test network; a lookup gives nothing while the
 * pointer is null or when the host has no route.
 */
#include "lib/tenant/test_network.hpp"

#include <atomic>

#include "lib/tenant/testing/slot.hpp"

namespace tavrin::tenant {

std::atomic<const TestNetwork*>& detail::test_network_slot() {
  static std::atomic<const TestNetwork*> slot{nullptr};
  return slot;
}

const TestNetwork* test_network() { return detail::test_network_slot().load(std::memory_order_acquire); }

std::optional<std::uint16_t> test_route(std::string_view host) {
  const TestNetwork* n = test_network();
  if (!n) return std::nullopt;
  auto it = n->routes.find(host);
  if (it == n->routes.end()) return std::nullopt;
  return it->second;
}

}  // namespace tavrin::tenant
