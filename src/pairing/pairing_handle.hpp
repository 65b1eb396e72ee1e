#pragma once
// The state of the device pairing session.
namespace tavrin::pairing {
class PairingHandle {};
}  // namespace tavrin::pairing
