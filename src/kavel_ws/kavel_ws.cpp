#include "kavel_ws/kavel_ws.hpp"

#include <optional>
#include <utility>

#include "base/async/runtime.hpp"
#include "base/url/url.hpp"
#include "host_http/url_policy.hpp"
#include "kavel_ws/connection_task.hpp"
#include "lib/tenant/tenant.hpp"

namespace tavrin::kavel_ws {
namespace {

constexpr std::string_view kNotConnected = "community chat not connected";
constexpr std::string_view kChannelClosed = "community chat send channel closed";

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
    **g = std::move(tx);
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
  // The queue takes the text now, or parks it behind the sends already waiting; either way it is
  // in line before the lock is let go, so texts keep the order of the calls. A parked send is
  // answered when the task's take makes room for it, or when the queue closes.
  auto [resolve, later] = async::deferred<Status>();
  switch (out->send_or_park(std::move(message), [resolve](bool queued) {
    resolve(queued ? Status{} : err(std::string(kChannelClosed)));
  })) {
    case async::Offer::sent:
      return Outcome::now({});
    case async::Offer::closed:
      return Outcome::now(err(std::string(kChannelClosed)));
    case async::Offer::parked:
      break;
  }
  return Outcome(std::move(later));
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
