#include "kavel_ws/connection_task.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "base/async/select.hpp"
#include "base/encoding/utf8.hpp"
#include "kavel_ws/ws_client.hpp"

namespace tavrin::kavel_ws {
namespace {

// Frames read ahead of the task's loop: the reader keeps one read outstanding besides these.
constexpr std::size_t kReadAhead = 16;
// At most this many texts written, or frames handed on, in one pass: what is queued is taken in
// one wake-up, without starving the other direction or a cancellation.
constexpr std::size_t kPerPass = 64;
// A batch of texts for one write stops growing at this many bytes (it always holds one text).
constexpr std::size_t kBatchBytes = 1 << 20;

json::Value data_payload(std::string text) { return json::Value::object({{"data", std::move(text)}}); }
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
    async::Receiver<WsIncoming> frames = conn->start_reader(kReadAhead);
    out.emit("kavel-ws-open", json::Value(nullptr), current);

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
          // Every text queued by now (up to a pass's worth), written with one socket write.
          std::size_t bytes = 0;
          while (batch.size() < kPerPass && bytes < kBatchBytes) {
            auto next = outgoing.try_recv();
            if (next.status == async::TryRecvStatus::empty) break;
            if (next.status != async::TryRecvStatus::item) {
              open = false;  // every sender is gone: end without a close frame (after what was taken)
              break;
            }
            bytes += next.item->size();
            batch.push_back(std::move(*next.item));
          }
          if (!batch.empty()) {
            Status sent = co_await conn->send_texts(batch);
            batch.clear();
            if (!sent) {
              failure = "WebSocket send failed: " + sent.error();
              open = false;
            }
          }
          break;
        }
        case 2: {
          // Every frame read by now, while the page's backlog has room.
          for (std::size_t n = 0; n < kPerPass && open; ++n) {
            if (n > 0 && !out.has_room()) break;
            auto in = frames.try_recv();
            if (in.status == async::TryRecvStatus::empty) break;
            if (in.status != async::TryRecvStatus::item) {
              open = false;
              break;
            }
            switch (in.item->kind) {
              case WsIncoming::Kind::text:
                out.emit("kavel-ws-message", data_payload(std::move(in.item->data)), current);
                break;
              case WsIncoming::Kind::binary:
                out.emit("kavel-ws-message", data_payload(encoding::utf8_decode_lossy(in.item->data)), current);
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
