#include "kavel_ws/kavel_ws.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <optional>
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

// Takes the waiting texts into the queue in order, each as soon as there is room, and completes
// their sends; ends once none is left. A closed queue fails the rest at once.
awaitable<void> move_waiting(async::Sender<std::string> tx, std::shared_ptr<WaitingSends> waiting) {
  for (;;) {
    std::pair<std::string, async::Promise<bool>> next;
    {
      std::lock_guard lk(waiting->mu);
      if (waiting->texts.empty()) {
        waiting->moving = false;
        co_return;
      }
      next = std::move(waiting->texts.front());
      waiting->texts.pop_front();
    }
    const bool sent = co_await tx.send(std::move(next.first));
    next.second.set_value(sent);
  }
}

// A send's wait for its text to be taken into the queue; the first one to wait starts the mover.
awaitable<Status> wait_for_room(std::optional<async::Sender<std::string>> start_mover,
                                std::shared_ptr<WaitingSends> waiting, async::Future<bool> taken) {
  if (start_mover) {
    boost::asio::co_spawn(co_await boost::asio::this_coro::executor, move_waiting(std::move(*start_mover), waiting),
                          boost::asio::detached);
  }
  const std::optional<bool> sent = co_await taken.get();
  if (!sent || !*sent) co_return err(std::string(kChannelClosed));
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

  std::shared_ptr<WaitingSends>& waiting = out->waiting;
  if (!waiting) waiting = std::make_shared<WaitingSends>();
  std::unique_lock wl(waiting->mu);
  if (!waiting->moving) {
    switch (out->tx.try_send(message)) {
      case async::TrySend::sent:
        return Outcome::now({});
      case async::TrySend::closed:
        return Outcome::now(err(std::string(kChannelClosed)));
      case async::TrySend::full:
        break;
    }
  }
  // The queue is full, or earlier sends are still waiting: wait behind them.
  auto [done, taken] = async::oneshot<bool>();
  waiting->texts.emplace_back(std::move(message), std::move(done));
  std::optional<async::Sender<std::string>> start_mover;
  if (!std::exchange(waiting->moving, true)) start_mover = out->tx;
  wl.unlock();
  return wait_for_room(std::move(start_mover), waiting, std::move(taken));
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
