#include "base/async/select.hpp"
#include "base/encoding/utf8.hpp"
#include "host_http/exchange.hpp"
#include "host_http/host_http.hpp"
#include "host_http/host_sse_handle.hpp"
#include "host_http/url_policy.hpp"

namespace tavrin::host_http {
namespace {

void emit_chunk(const fw::EventOutlet& out, const std::string& id, const std::string& chunk, bool done,
                const std::optional<std::string>& error) {
  json::Value p = json::Value::object();
  p["streamId"] = id;
  p["chunk"] = chunk;
  p["done"] = done;
  p["error"] = error ? json::Value(*error) : json::Value(nullptr);
  out.emit("host-sse-chunk", p);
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
  // A character split between two pieces is carried over to the next one.
  encoding::Utf8StreamDecoder decoder;
  async::StartPicker pick;
  for (;;) {
    if (token.is_cancelled()) co_return;  // stopped before the head, or while a piece was handed over
    std::size_t which =
        co_await async::select(pick, async::on_cancel(token), async::when(out.room(), async::on_recv(ex.events())));
    if (which == 0) {
      emit_chunk(out, id, "", true, std::nullopt);  // bytes still carried are dropped
      co_return;
    }
    auto e = ex.take();
    if (!e || e->kind == ExchangeEvent::Kind::Done) {
      if (e && e->error) {
        emit_chunk(out, id, "", true, "SSE stream error: " + *e->error);
        co_return;
      }
      std::string rest = decoder.finish();
      if (!rest.empty()) emit_chunk(out, id, rest, false, std::nullopt);
      emit_chunk(out, id, "", true, std::nullopt);
      co_return;
    }
    if (e->kind == ExchangeEvent::Kind::Data) {
      std::string text = decoder.decode(e->data);
      if (!text.empty()) emit_chunk(out, id, text, false, std::nullopt);
    }
  }
}

}  // namespace tavrin::host_http
