#pragma once
// The background task behind one community-chat WebSocket: opens it, writes the queued texts,
// forwards every incoming text or binary frame to the page, and reports the connection's end.
// It never reconnects.
//
// Events: "kavel-ws-open" (null), "kavel-ws-message" ({"data": text}, one per text or binary
// frame; binary bytes are read as UTF-8 with U+FFFD for invalid sequences), "kavel-ws-error"
// ({"message": text}, just before the close of a failed connection: "WebSocket connect failed: {}",
// "WebSocket send failed: {}", "WebSocket read failed: {}") and "kavel-ws-close" (null, at every
// end). Each event is delivered only while the handle's generation still equals the task's
// number when it reaches the main thread, so nothing of a replaced or disconnected connection
// reaches the page.
//
// The opening has a time limit (open_limit(), "WebSocket connect failed: timed out") and ends at
// once when the token is cancelled. Undelivered events of one connection are bounded (see
// framework/core/event_backlog.hpp): while the page is behind, no further frame is read.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "framework/core/app.hpp"
#include "kavel_ws/kavel_ws_handle.hpp"

namespace tavrin::kavel_ws {

boost::asio::awaitable<void> kavel_ws_connection_task(fw::AppHandle app, std::string url,
                                                      std::shared_ptr<KavelWsHandle::Generation> generation,
                                                      async::CancellationToken token,
                                                      async::Receiver<std::string> outgoing, std::uint64_t number);

}  // namespace tavrin::kavel_ws
