#pragma once
// The state of the community-chat connection.
namespace tavrin::kavel_ws {
class KavelWsHandle {};
}  // namespace tavrin::kavel_ws
