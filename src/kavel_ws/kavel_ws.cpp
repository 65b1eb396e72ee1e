#include "kavel_ws/kavel_ws.hpp"

#include <utility>

#include "base/async/runtime.hpp"
#include "base/url/url.hpp"
#include "host_http/url_policy.hpp"
#include "kavel_ws/connection_task.hpp"
#include "lib/tenant/tenant.hpp"

namespace tavrin::kavel_ws {
namespace {

using boost::asio::awaitable;

constexpr std::string_view kNotConnected = "community chat not connected";
constexpr std::string_view kChannelClosed = "community chat send channel closed";

// Puts the text into the queue, after the send queued before it (if that one had to wait).
awaitable<Status> queue_in_order(async::Sender<std::string> tx, std::shared_ptr<async::Future<bool>> before,
                                 async::Promise<bool> done, std::string message) {
  if (before) co_await before->get();
  const bool sent = co_await tx.send(std::move(message));
  done.set_value(sent);
  if (!sent) co_return err(std::string(kChannelClosed));
  co_return Status{};
}

}  // namespace

Status validate_ws_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return err("invalid WebSocket URL: " + parsed.error());
  const url::Url& u = *parsed;

  // The empty host of a "file:" URL names no server either.
  const std::string& host = u.host();
  if (host.empty()) return err("WebSocket URL missing host");

  const bool loopback = host_http::is_loopback_host(host);
  const std::string& scheme = u.scheme();
  if (!(scheme == "wss" || (scheme == "ws" && loopback))) {
    return err("WebSocket scheme not allowed: " + scheme + "://" + host);
  }
  if (loopback) return {};

  // The scheme is "wss" here; the parser has already dropped a port of 443.
  const std::string origin = u.origin();
  if (tenant::is_tenant_ws_origin(origin)) return {};
  return err("WebSocket origin not allowed: " + origin + " (expected " + tenant::tenant_ws_origin() +
             " or wss://{slug}." + std::string(tenant::builtin_tenant_host()) + ")");
}

Status kavel_ws_connect(fw::AppHandle app, KavelWsHandle& handle, const std::string& url) {
  if (auto ok = validate_ws_url(url); !ok) return ok;

  // From here on the running task is stale: none of its events reaches the page any more.
  const std::uint64_t number = handle.generation()->fetch_add(1) + 1;
  {
    auto g = handle.cancel().lock();
    if (!g) return std::move(g).take_error();
    if (**g) (**g)->cancel();
    (*g)->reset();
  }
  handle.reset();

  async::CancellationToken token;
  auto [tx, rx] = async::channel<std::string>(kOutgoingCapacity);
  {
    auto g = handle.cancel().lock();
    if (!g) return std::move(g).take_error();
    **g = token.clone();
  }
  {
    auto g = handle.outgoing().lock();
    if (!g) return std::move(g).take_error();
    **g = Outgoing{std::move(tx), nullptr};
  }
  app.spawn(kavel_ws_connection_task(app, url, handle.generation(), std::move(token), std::move(rx), number));
  return {};
}

async::NowOrLater<Status> kavel_ws_send(KavelWsHandle& handle, std::string message) {
  using Outcome = async::NowOrLater<Status>;
  auto g = handle.outgoing().lock();
  if (!g) return Outcome::now(std::move(g).take_error());
  std::optional<Outgoing>& out = **g;
  if (!out) return Outcome::now(err(std::string(kNotConnected)));

  if (out->last_waiting_send && out->last_waiting_send->ready()) out->last_waiting_send.reset();
  if (!out->last_waiting_send) {
    switch (out->tx.try_send(message)) {
      case async::TrySend::sent:
        return Outcome::now({});
      case async::TrySend::closed:
        return Outcome::now(err(std::string(kChannelClosed)));
      case async::TrySend::full:
        break;
    }
  }
  // The queue is full, or earlier sends are still waiting: wait behind them, outside the lock.
  auto [done, completion] = async::oneshot<bool>();
  auto before = std::exchange(out->last_waiting_send, std::make_shared<async::Future<bool>>(std::move(completion)));
  async::Sender<std::string> tx = out->tx;
  g->unlock();
  return queue_in_order(std::move(tx), std::move(before), std::move(done), std::move(message));
}

Status kavel_ws_disconnect(KavelWsHandle& handle) {
  handle.generation()->fetch_add(1);
  {
    auto g = handle.cancel().lock();
    if (!g) return std::move(g).take_error();
    if (**g) (**g)->cancel();
    (*g)->reset();
  }
  handle.reset();
  return {};
}

}  // namespace tavrin::kavel_ws
