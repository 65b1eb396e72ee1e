#include "base/async/select.hpp"
#include "base/json/json.hpp"
#include "base/encoding/utf8.hpp"
#include "host_http/exchange.hpp"
#include "host_http/host_http.hpp"
#include "host_http/host_sse_handle.hpp"
#include "host_http/url_policy.hpp"

namespace tavrin::host_http {
namespace {

const std::string kChunkEvent = "host-sse-chunk";

void emit_chunk(const fw::EventOutlet& out, const std::string& id, const std::string& chunk, bool done,
                const std::optional<std::string>& error) {
  json::Value p = json::Value::object();
  p["streamId"] = id;
  p["chunk"] = chunk;
  p["done"] = done;
  p["error"] = error ? json::Value(*error) : json::Value(nullptr);
  out.emit(kChunkEvent, p);
}

// One body piece's event, {"streamId":ID,"chunk":TEXT,"done":false,"error":null}, written into
// the batch straight from the received bytes: decoded and escaped in one pass (a character split
// between two pieces is carried over to the next one). Nothing for a piece that gives no text.
void add_piece(fw::EventBatch& batch, const std::string& quoted_id, encoding::Utf8StreamDecoder& decoder,
               std::string_view piece) {
  encoding::Utf8StreamDecoder::Split text = decoder.split(piece);
  if (text.lead.empty() && text.whole.empty()) return;
  batch.add([&](std::string& out) {
    out.reserve(out.size() + quoted_id.size() + text.lead.size() + text.whole.size() + 48);
    out += "{\"streamId\":";
    out += quoted_id;
    out += ",\"chunk\":\"";
    json::append_escaped(out, text.lead);
    json::append_escaped(out, text.whole);
    out += "\",\"done\":false,\"error\":null}";
  });
}

// Room in the batch for the events of `bytes` waiting body bytes, written as add_piece writes them
// (a little escaping included), so that the text is written once and not moved as it grows.
void reserve_for_pieces(fw::EventBatch& batch, const std::string& quoted_id, std::size_t bytes) {
  if (bytes == 0) return;
  const std::size_t events = bytes / Exchange::kPieceBytes + 1;
  const std::size_t per_event = batch.framing().first.size() + batch.framing().after.size() + quoted_id.size() + 48;
  batch.reserve(bytes + bytes / 32 + events * per_event);
}

}  // namespace

Status host_http_sse_start(fw::AppHandle app, HostSseHandle& handle, const std::string& url,
                           const std::string& stream_id) {
  auto judged = check_host_http_url(url);
  if (!judged) return std::move(judged).take_error();
  async::CancellationToken token;
  std::optional<async::CancellationToken> old;
  {
    auto streams = handle.streams().lock();
    if (!streams) return std::move(streams).take_error();
    auto& map = **streams;
    if (auto it = map.find(stream_id); it != map.end()) old = it->second;
    map.insert_or_assign(stream_id, token);
  }
  if (old) old->cancel();
  app.spawn(host_sse_stream_task(app, judged->href(), stream_id, token));
  return {};
}

Status host_http_sse_stop(HostSseHandle& handle, const std::string& stream_id) {
  std::optional<async::CancellationToken> removed;
  {
    auto streams = handle.streams().lock();
    if (!streams) return std::move(streams).take_error();
    auto& map = **streams;
    if (auto it = map.find(stream_id); it != map.end()) {
      removed = it->second;
      map.erase(it);
    }
  }
  if (removed) removed->cancel();
  return {};
}

boost::asio::awaitable<void> host_sse_stream_task(fw::AppHandle app, std::string url, std::string id,
                                                  async::CancellationToken token) {
  // The stream's events wait in their own backlog; while it is full the next piece stays in the
  // exchange, which pauses the transfer, so a slow page holds the server back instead of filling
  // memory.
  fw::EventOutlet out(app);
  RequestSpec spec{"GET", url, {}, std::nullopt, std::chrono::steady_clock::now() + limits().stream};
  // The token is not watched while the head is awaited: a stream stopped meanwhile still reports a
  // failed request or a refused status, and ends silently at the loop's first look otherwise.
  auto opened = co_await open_following_redirects(std::move(spec));
  if (opened.error) {
    emit_chunk(out, id, "", true, "SSE request failed: " + *opened.error);
    co_return;
  }
  if (opened.head.status < 200 || opened.head.status > 299) {
    emit_chunk(out, id, "", true, "SSE unavailable (" + status_with_reason(opened.head.status) + ")");
    co_return;
  }
  Exchange& ex = *opened.exchange;
  const std::string quoted_id = json::quote(id);
  // A character split between two pieces is carried over to the next one.
  encoding::Utf8StreamDecoder decoder;
  async::StartPicker pick;
  for (;;) {
    if (token.is_cancelled()) co_return;  // stopped before the head, or while pieces were handed over
    std::size_t which =
        co_await async::select(pick, async::on_cancel(token), async::when(out.room(), async::on_recv(ex.events())));
    if (which == 0) {
      emit_chunk(out, id, "", true, std::nullopt);  // bytes still carried are dropped
      co_return;
    }
    // Every piece that waits, each its own event, handed over together while the backlog has room
    // for them; a stop that lands meanwhile ends the stream after them, silently.
    fw::EventBatch batch = out.batch(kChunkEvent);
    reserve_for_pieces(batch, quoted_id, ex.waiting_bytes());
    std::optional<ExchangeEvent> end;
    bool first = true;
    while (!token.is_cancelled() && (batch.empty() || out.has_room_beside(batch.size(), batch.payload_bytes()))) {
      auto e = ex.take();
      if (!e) {
        // Nothing waits; a queue found closed at the pass's first look ends the stream.
        if (first && ex.events().finished()) end.emplace();
        break;
      }
      first = false;
      if (e->kind == ExchangeEvent::Kind::Done) {
        end = std::move(e);
        break;
      }
      if (e->kind == ExchangeEvent::Kind::Data) add_piece(batch, quoted_id, decoder, e->data);
    }
    out.emit(kChunkEvent, std::move(batch));
    if (!end) continue;
    if (end->error) {
      emit_chunk(out, id, "", true, "SSE stream error: " + *end->error);
      co_return;
    }
    std::string rest = decoder.finish();
    if (!rest.empty()) emit_chunk(out, id, rest, false, std::nullopt);
    emit_chunk(out, id, "", true, std::nullopt);
    co_return;
  }
}

}  // namespace tavrin::host_http
