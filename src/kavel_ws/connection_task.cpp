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

// A batch of frames stops growing at this many payload bytes (it always holds one frame): what
// the page takes in one delivery.
constexpr std::size_t kBatchBytes = 256 * 1024;
// While frames keep coming, a pass lets the reader gather up to this many before it takes them...
constexpr std::size_t kPerPass = 64;
// ...waiting a turn of the loop at a time (the reader adds the frames of one socket read per
// turn), and no longer once this many turns brought nothing: a flood becomes batches, one delivery
// to the page each, and a lone frame waits a turn.
constexpr int kIdleTurns = 2;

const std::string kMessageEvent = "kavel-ws-message";

// The frames the reader has read ahead of the task, each already the payload of its
// "kavel-ws-message" event: {"data": text}, written straight from the read buffer into the
// batch's text, escaped once. Bytes that are not UTF-8 (a binary frame's) are read as UTF-8 with
// U+FFFD for each invalid sequence, as every JSON text of ours is written. The reader stops
// (and so holds the server back) while these and the connection's undelivered events fill its
// backlog.
class MessageBatch final : public FrameBatch {
 public:
  explicit MessageBatch(const fw::EventOutlet& out) : out_(out), batch_(out.batch(kMessageEvent)) {}
  void add(std::string_view bytes, bool) override {
    batch_.add([&](std::string& text) {
      text += "{\"data\":";
      json::append_quoted(text, bytes);
      text += '}';
    });
  }
  bool full() const override {
    return batch_.payload_bytes() >= kBatchBytes || !out_.has_room_beside(batch_.size(), batch_.payload_bytes());
  }
  fw::EventBatch take() { return std::move(batch_); }

 private:
  fw::EventOutlet out_;
  fw::EventBatch batch_;
};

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
    out.emit("kavel-ws-open", json::Value(nullptr), current);
    std::shared_ptr<GatheredFrames> frames =
        conn->start_gathering([out]() -> std::unique_ptr<FrameBatch> { return std::make_unique<MessageBatch>(out); });

    const auto loop = co_await boost::asio::this_coro::executor;
    async::StartPicker pick;
    std::vector<std::string> batch;
    for (bool open = true; open;) {
      const std::size_t ready = co_await async::select(pick, async::on_cancel(token), async::on_recv(outgoing),
                                                       async::when(out.room(), frames->source()));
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
          // Every frame read by now, in one delivery to the page, then the end if it came.
          std::size_t gathered = frames->waiting_frames();
          for (int idle = 0; gathered < kPerPass && idle < kIdleTurns && !token.is_cancelled();) {
            co_await boost::asio::post(loop, boost::asio::use_awaitable);
            const std::size_t now = frames->waiting_frames();
            idle = now == gathered ? idle + 1 : 0;
            gathered = now;
          }
          GatheredFrames::Taken taken = frames->take();
          if (taken.frames) out.emit(kMessageEvent, static_cast<MessageBatch&>(*taken.frames).take(), current);
          if (taken.end) {
            if (taken.end->kind == WsIncoming::Kind::failed) failure = "WebSocket read failed: " + taken.end->data;
            open = false;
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

  // The queue closes before the page hears of the end: a send made once it has the close event
  // fails, rather than being taken by a task that is about to end without writing it.
  outgoing.reset();
  if (current()) {
    if (failure) out.emit("kavel-ws-error", message_payload(std::move(*failure)), current);
    out.emit("kavel-ws-close", json::Value(nullptr), current);
  }
}

}  // namespace tavrin::kavel_ws
