#include "kavel_ws/connection_task.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "base/async/select.hpp"
#include "base/json/json.hpp"
#include "kavel_ws/kavel_ws.hpp"
#include "kavel_ws/ws_client.hpp"

namespace tavrin::kavel_ws {
namespace {

// Frames read ahead of the task's loop: the reader keeps one read outstanding besides these.
constexpr std::size_t kReadAhead = 16;
// At most this many frames handed on in one pass: what is queued is taken in one wake-up,
// without starving the other direction or a cancellation.
constexpr std::size_t kPerPass = 64;

// Turns the pass waits for a next frame: the reader's read that has to go to the socket completes
// a turn after one served from its buffer.
constexpr int kIdleTurns = 2;

const std::string kMessageEvent = "kavel-ws-message";

// {"data": text} written straight from the frame: the text is escaped once, into the payload's
// own buffer. Bytes that are not UTF-8 (a binary frame's) are read as UTF-8 with U+FFFD for each
// invalid sequence, as every JSON text of ours is written.
std::string data_payload(std::string_view text) {
  constexpr std::string_view kHead = "{\"data\":";
  std::string out;
  out.reserve(kHead.size() + text.size() + 3);  // the quotes and "}" (escapes may need more)
  out += kHead;
  json::append_quoted(out, text);
  out += '}';
  return out;
}

json::Value message_payload(std::string text) { return json::Value::object({{"message", std::move(text)}}); }

}  // namespace

boost::asio::awaitable<void> kavel_ws_connection_task(fw::AppHandle app, std::string url,
                                                      std::shared_ptr<KavelWsHandle::Generation> generation,
                                                      async::CancellationToken token,
                                                      async::Receiver<std::string> outgoing, std::uint64_t number) {
  // Asked on the main thread just before each event is delivered: a connect or disconnect that the
  // page issued moves the generation on before its reply, so once the page has issued one, no
  // event of this connection reaches it any more.
  auto current = [generation, number] { return generation->load() == number; };
  std::optional<std::string> failure;
  // This connection's events wait in their own backlog; while it is full no frame is taken from
  // the reader, which then stops reading, and the server is held back by the socket's window.
  fw::EventOutlet out(app);

  // Opening, within its time limit; a disconnect or a newer connect ends it at once (the
  // generation has moved on by then, so nothing is reported). The queue is not watched meanwhile.
  auto opened = co_await ws_open(url, {async::Clock::now() + open_limit(), &token});
  if (!opened) {
    failure = "WebSocket connect failed: " + opened.error();
  } else {
    std::shared_ptr<WsConnection> conn = std::move(*opened);
    async::Receiver<WsIncoming> frames = conn->start_reader(kReadAhead, data_payload);
    out.emit("kavel-ws-open", json::Value(nullptr), current);

    const auto loop = co_await boost::asio::this_coro::executor;
    async::StartPicker pick;
    std::vector<std::string> batch;
    for (bool open = true; open;) {
      const std::size_t ready = co_await async::select(pick, async::on_cancel(token), async::on_recv(outgoing),
                                                       async::when(out.room(), async::on_recv(frames)));
      switch (ready) {
        case 0:  // cancelled: say goodbye, whatever comes of it
          co_await conn->close();
          open = false;
          break;
        case 1: {
          // Every text queued by now, written with one socket write. The take lets as many
          // parked sends into the queue at once, which the page hears about meanwhile.
          const bool senders_gone = outgoing.try_recv_some(batch, kOutgoingCapacity) == async::TryRecvStatus::closed;
          if (!batch.empty()) {
            Status sent = co_await conn->send_texts(batch);
            batch.clear();
            if (!sent) {
              failure = "WebSocket send failed: " + sent.error();
              open = false;
            }
          }
          if (senders_gone && open) {
            // Every sender is gone (a disconnect or a newer connect let go of the queue, and may
            // not have cancelled yet): after what was taken, the socket ends with a close frame,
            // as on a cancellation.
            co_await conn->close();
            open = false;
          }
          break;
        }
        case 2: {
          // Every frame read by now, while the page's backlog has room; their events go out
          // together once the pass is over. The reader hands on one frame per turn of the loop
          // (each read completes on its own), so while frames keep coming the pass lets it run
          // a turn at a time: a flood becomes batches of up to kPerPass frames, one delivery to
          // the main thread each, instead of one per frame. A lone frame waits one turn.
          std::vector<std::string> messages;
          std::size_t message_bytes = 0;
          int idle_turns = 0;
          while (messages.size() < kPerPass && open) {
            if (!messages.empty() && !out.has_room_beside(messages.size(), message_bytes)) break;
            auto in = frames.try_recv();
            if (in.status == async::TryRecvStatus::empty) {
              if (++idle_turns > kIdleTurns) break;
              co_await boost::asio::post(loop, boost::asio::use_awaitable);
              continue;
            }
            idle_turns = 0;
            if (in.status != async::TryRecvStatus::item) {
              open = false;
              break;
            }
            switch (in.item->kind) {
              case WsIncoming::Kind::text:
              case WsIncoming::Kind::binary:  // already the event's payload (data_payload)
                message_bytes += in.item->data.size();
                messages.push_back(std::move(in.item->data));
                break;
              case WsIncoming::Kind::closed:
                open = false;
                break;
              case WsIncoming::Kind::failed:
                failure = "WebSocket read failed: " + in.item->data;
                open = false;
                break;
            }
            if (token.is_cancelled()) break;
          }
          out.emit_json(kMessageEvent, std::move(messages), current);
          break;
        }
        default:
          open = false;
          break;
      }
    }
    conn->drop();
  }

  if (current()) {
    if (failure) out.emit("kavel-ws-error", message_payload(std::move(*failure)), current);
    out.emit("kavel-ws-close", json::Value(nullptr), current);
  }
}

}  // namespace tavrin::kavel_ws
