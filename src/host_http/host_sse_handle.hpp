#pragma once
// The registry of server-sent-event streams: stream id -> the cancellation token of its task.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <unordered_map>

#include "base/async/cancellation.hpp"
#include "base/async/poison_mutex.hpp"
#include "base/common/result.hpp"
#include "framework/core/app.hpp"

namespace tavrin::host_http {

class HostSseHandle {
 public:
  using Streams = std::unordered_map<std::string, async::CancellationToken>;
  async::PoisonMutex<Streams>& streams() { return streams_; }

 private:
  async::PoisonMutex<Streams> streams_;
};

// host_http_sse_start: checks the URL, registers a new token under the id (cancelling the one it
// replaces) and starts the stream task. Returns at once.
Status host_http_sse_start(fw::AppHandle app, HostSseHandle& handle, const std::string& url, const std::string& stream_id);
// host_http_sse_stop: removes the id's token and cancels it. An unknown id is no failure.
Status host_http_sse_stop(HostSseHandle& handle, const std::string& stream_id);

// The stream task of one stream id: emits one "host-sse-chunk" per body piece, then a final or an
// error event. Silent when the stream is stopped before its head arrived. `url` is the serialised
// URL the policy accepted.
boost::asio::awaitable<void> host_sse_stream_task(fw::AppHandle app, std::string url, std::string stream_id,
                                                  async::CancellationToken token);

}  // namespace tavrin::host_http
