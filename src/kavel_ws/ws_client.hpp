#pragma once
// A WebSocket client connection (ws and wss), the one place where Boost.Beast is used.
//
//   auto conn = co_await ws_open(url, {deadline, &token});   // TCP, TLS for "wss", opening handshake
//   auto frames = (*conn)->start_reader(8);       // one read always outstanding; frames arrive here
//   auto gathered = (*conn)->start_gathering(make_batch);   // or: frames gathered into batches
//   co_await (*conn)->send_text("hello");
//   co_await (*conn)->send_texts(texts);          // many text frames, one write to the socket
//   co_await (*conn)->close();                    // close frame, then the closing handshake
//   (*conn)->drop();                              // closes the transport at once
//
// Every operation must run on the executor (strand) that ws_open ran on, and the reader too runs
// there: a Beast stream is not thread-safe. Pings are answered by the stream itself while the
// reader reads, with a pong of the same payload; neither pings nor pongs reach the frames queue.
// Text frames are written by this client itself (kavel_ws/frame_writer.hpp), below the stream;
// the stream's own writes (pongs, the close frame) take turns with them and never cut into one.
// permessage-deflate is never offered.
//
// TLS: peer certificate and host name (or IP address) are verified against the system's trust
// store (or a test program's authority, lib/tenant/test_network.hpp), and the server name is sent
// for domain hosts. A test program's route for the host changes only where the socket connects.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/async/select.hpp"
#include "base/common/result.hpp"

namespace tavrin::kavel_ws {

struct WsIncoming {
  enum class Kind {
    text,    // data: the frame's text
    binary,  // data: the frame's bytes
    closed,  // the peer sent a close frame (the stream answered it); the last item
    failed,  // the read failed; data: the client's description of the failure ("invalid UTF-8 in a
             // text frame" for such a frame); the last item
  };
  Kind kind;
  std::string data;
};

// What the bytes of a text or binary frame become in the queue (a text frame's bytes are valid
// UTF-8). Without one, the bytes themselves; a reader that rewrites each frame anyway (into an
// event's JSON text, say) gives its rewriting here and the frame is not copied once more. Called
// on the connection's executor, once per frame, in order.
using FrameShape = std::function<std::string(std::string_view bytes)>;

// The frames a gathering reader has read and its owner has not taken yet, in the owner's own form
// (an event batch, say): each frame is written once, into the batch, as it is read.
class FrameBatch {
 public:
  virtual ~FrameBatch() = default;
  // A text frame's bytes (valid UTF-8) or a binary frame's, in the order read.
  virtual void add(std::string_view bytes, bool text) = 0;
  // The reader waits for the owner to take these before it reads another frame.
  virtual bool full() const = 0;
};
using MakeFrameBatch = std::function<std::unique_ptr<FrameBatch>()>;

// What a gathering reader hands its owner: every frame read since the last take, as one batch,
// then how the connection ended; source() is what a select waits on (async/select.hpp). Letting
// it go stops the reader (its pending read ends with the connection).
class GatheredFrames {
 public:
  struct State;
  explicit GatheredFrames(std::shared_ptr<State> st) : st_(std::move(st)) {}
  ~GatheredFrames();
  GatheredFrames(const GatheredFrames&) = delete;
  GatheredFrames& operator=(const GatheredFrames&) = delete;

  struct Taken {
    std::unique_ptr<FrameBatch> frames;  // null when no frame was waiting
    std::optional<WsIncoming> end;       // closed or failed, after those frames
  };
  // Takes what waits; the reader, if it waited for room, reads on.
  Taken take();
  // Frames waiting now (the reader adds one per turn of its executor's loop while they come).
  std::size_t waiting_frames() const;

  // Ready while frames or the end wait.
  class Source {
   public:
    explicit Source(std::shared_ptr<State> st) : st_(std::move(st)) {}
    async::Readiness poll() const;
    void watch(const std::shared_ptr<async::Signal>& sig, const boost::asio::any_io_executor&) const;
    void unwatch(const std::shared_ptr<async::Signal>& sig) const;

   private:
    std::shared_ptr<State> st_;
  };
  Source source() const { return Source(st_); }

 private:
  std::shared_ptr<State> st_;
};

class WsConnection {
 public:
  virtual ~WsConnection() = default;

  // Starts the reader: frames go into the returned queue, which closes after the last item
  // (closed or failed), or when the reader stops because the queue's receiver is gone. Once only.
  virtual async::Receiver<WsIncoming> start_reader(std::size_t capacity, FrameShape shape = {}) = 0;
  // Starts the reader, gathering: each text or binary frame goes into the batch being filled (a
  // new one from `make` after each take), which the owner takes whole. The reader reads on while
  // the batch is not full(). Once only, and instead of start_reader.
  virtual std::shared_ptr<GatheredFrames> start_gathering(MakeFrameBatch make) = 0;
  // Writes the texts as text frames, in order, with one write to the socket. Once the stream is
  // closing (a close frame has gone or is going out) or has failed, nothing is written: the
  // reader's last item reports how the connection ended. Error: the client's description of the
  // failure ("random generator failed" when no masks could be drawn).
  virtual boost::asio::awaitable<Status> send_texts(std::span<const std::string> texts) = 0;
  // One text frame, the same way.
  boost::asio::awaitable<Status> send_text(std::string text) {
    co_return co_await send_texts(std::span<const std::string>(&text, 1));
  }
  // Sends a close frame (code 1000) and waits for the closing handshake, at most a few seconds.
  // Failures are ignored.
  virtual boost::asio::awaitable<void> close() = 0;
  // Closes the transport at once; a pending read ends.
  virtual void drop() = 0;
};

// How an opening may end early.
struct OpenOptions {
  // The whole opening (resolving, connecting, TLS, the WebSocket handshake) must be done by then;
  // otherwise it fails with "timed out" and its socket is closed.
  std::chrono::steady_clock::time_point deadline;
  // When given, its cancellation ends the opening at once ("cancelled") and closes its socket.
  const async::CancellationToken* token = nullptr;
};

// The time an opening may take (30 s). Process-wide; only test programs change it, before the
// first connection.
std::chrono::milliseconds& open_limit();

// Opens a connection to an absolute ws or wss URL. No extra request headers, no sub-protocol.
// Error: the client's description of the failure; "timed out"; "cancelled"; for a certificate
// that does not name the host, a text that says the host-name check failed; for a program out of
// file descriptors, a text that says so.
boost::asio::awaitable<Result<std::shared_ptr<WsConnection>>> ws_open(std::string url, OpenOptions options);

}  // namespace tavrin::kavel_ws
