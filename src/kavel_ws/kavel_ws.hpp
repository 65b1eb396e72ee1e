#pragma once
// The community-chat socket commands. The page's WebSocket-compatible class drives them:
// kavel_ws_connect (replaces the current connection), kavel_ws_send (queues one text frame) and
// kavel_ws_disconnect; the connection task reports through the events "kavel-ws-open",
// "kavel-ws-message", "kavel-ws-error" and "kavel-ws-close".
//
// The ordered parts (everything that reads or replaces the handle's token and sender, and the
// generation counter) run in the order the page issued its requests: the command layer calls
// these functions on the main thread as each request arrives. Only a send's wait for room in a
// full queue ends later: its text is parked in the queue, and its outcome completes when the
// connection task's take lets it in.
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/async/now_or_later.hpp"
#include "base/common/result.hpp"
#include "framework/core/app.hpp"
#include "kavel_ws/kavel_ws_handle.hpp"

namespace tavrin::kavel_ws {

// Room in a connection's outgoing queue, in texts.
inline constexpr std::size_t kOutgoingCapacity = 64;

// Accepts a chat socket URL, or gives one of (the page shows them):
//   "invalid WebSocket URL: {parser's description}"
//   "WebSocket URL missing host"                 (tested before the scheme)
//   "WebSocket scheme not allowed: {scheme}://{host}"   ("ws" only on a loopback host)
//   "WebSocket origin not allowed: {origin} (expected {tenant WebSocket origin} or wss://{slug}.{tenant host})"
// A loopback host passes without an origin test. Reads the tenant settings on every call.
Status validate_ws_url(std::string_view url);

// Checks the URL, advances the generation, cancels and drops the current connection, and starts a
// new connection task. Errors: those of validate_ws_url (nothing changes then), or
// "poisoned lock: another task failed inside".
Status kavel_ws_connect(fw::AppHandle app, KavelWsHandle& handle, const std::string& url);

// Puts `message` into the current connection's queue. When there is room (and no earlier send is
// still waiting) that happens now and the outcome is ready; otherwise the text is parked in the
// queue and the outcome is deferred until it is in (or the queue closes). Errors: "community
// chat not connected" (no connection), "community chat send channel closed" (its task has ended,
// or the connection was replaced or disconnected while the send waited for room), "poisoned
// lock: another task failed inside".
// While earlier sends wait for room, a later one waits behind them, so texts are queued in the
// order of the calls.
async::NowOrLater<Status> kavel_ws_send(KavelWsHandle& handle, std::string message);

// Advances the generation, cancels the current connection and closes its queue for senders.
// Error: "poisoned lock: another task failed inside".
Status kavel_ws_disconnect(KavelWsHandle& handle);

}  // namespace tavrin::kavel_ws
