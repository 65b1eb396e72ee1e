/*
 * Ends the process with a message when manage meets a type already registered or get finds none.
 */
#include "framework/core/state.hpp"

#include <cstdio>
#include <cstdlib>

namespace tavrin::fw {

void StateRegistry::check_new(const std::type_info& type, const char* name) const {
  for (const auto& e : entries_) {
    if (e.type == std::type_index(type)) {
      std::fprintf(stderr, "state for type %s is already managed\n", name);
      // abort need not flush stdio buffers, so the message goes out first.
      std::fflush(stderr);
      std::abort();
    }
  }
}

void StateRegistry::missing(const char* name) {
  std::fprintf(stderr, "state for type %s is not managed\n", name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tavrin::fw
