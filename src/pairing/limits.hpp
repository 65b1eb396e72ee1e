#pragma once
// The time limits of a pairing. Process-wide; only test programs change them (tavrin-headless has
// flags for them), before the first pairing starts.
#include <chrono>

namespace tavrin::pairing {

struct PairingLimits {
  // The whole relay information request, from connecting until the body has been read.
  std::chrono::milliseconds relay_info{5000};
  // From the open connection until a login challenge; without one the session goes on.
  std::chrono::milliseconds auth_challenge{3000};
  // From the sent login until the relay's answer.
  std::chrono::milliseconds auth_ok{5000};
  // From the sent subscription until the end of stored events.
  std::chrono::milliseconds eose{10000};
  // From the end of stored events; never reset by traffic.
  std::chrono::milliseconds session{130000};
};

PairingLimits& limits();

}  // namespace tavrin::pairing
