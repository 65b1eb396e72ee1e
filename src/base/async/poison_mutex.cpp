/*
 * Reports a poisoned lock by name on standard error, then aborts the process.
 */
#include "base/async/poison_mutex.hpp"

#include <cstdio>
#include <cstdlib>

namespace tavrin::async::detail {

void die_of_poisoned_lock(std::string_view name) {
  // The precision bounds the read, as a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(name.size()), name.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tavrin::async::detail
