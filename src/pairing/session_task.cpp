#include "pairing/session_task.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "base/async/select.hpp"
#include "base/url/url.hpp"
#include "kavel-core/src/pairing/session.hpp"
#include "kavel_ws/ws_client.hpp"
#include "pairing/limits.hpp"
#include "pairing/relay_frames.hpp"

namespace tavrin::pairing {
namespace {

using boost::asio::awaitable;
using kavel::pairing::Event;
using kavel_ws::WsConnection;
using kavel_ws::WsIncoming;

// Frames read ahead of the session: the reader keeps one read outstanding besides these.
constexpr std::size_t kReadAhead = 16;
constexpr std::uint16_t kAuthKind = 22242;

// What a wait for the next text frame came to.
struct NextFrame {
  enum class Kind { Text, Ended, Failed, TimedOut };
  Kind kind;
  std::string data;  // Text: the frame; Failed: the client's description
};

// The next text frame before the deadline. Binary frames and the peer's close frame are passed
// over (the queue ends after a close frame).
awaitable<NextFrame> next_text(async::Receiver<WsIncoming>& frames, async::Clock::time_point deadline) {
  for (;;) {
    const std::size_t ready =
        co_await async::select(async::StartPicker::fixed(0), async::on_recv(frames), async::on_deadline(deadline));
    if (ready == 1) co_return NextFrame{NextFrame::Kind::TimedOut, {}};
    auto in = frames.try_recv();
    if (in.status != async::TryRecvStatus::item) co_return NextFrame{NextFrame::Kind::Ended, {}};
    switch (in.item->kind) {
      case WsIncoming::Kind::text:
        co_return NextFrame{NextFrame::Kind::Text, std::move(in.item->data)};
      case WsIncoming::Kind::failed:
        co_return NextFrame{NextFrame::Kind::Failed, std::move(in.item->data)};
      case WsIncoming::Kind::binary:
      case WsIncoming::Kind::closed:
        break;
    }
  }
}

// The challenge, or nothing when none came in time. Error: the failure text.
awaitable<Result<std::optional<std::string>>> wait_for_auth_challenge(async::Receiver<WsIncoming>& frames) {
  const auto deadline = async::Clock::now() + limits().auth_challenge;
  for (;;) {
    NextFrame f = co_await next_text(frames, deadline);
    switch (f.kind) {
      case NextFrame::Kind::TimedOut:
        co_return std::optional<std::string>{};
      case NextFrame::Kind::Ended:
        co_return err("relay closed during auth");
      case NextFrame::Kind::Failed:
        co_return err("WS error during auth: " + f.data);
      case NextFrame::Kind::Text:
        if (auto challenge = parse_auth_challenge(f.data)) co_return std::optional<std::string>(std::move(*challenge));
        break;
    }
  }
}

awaitable<Status> wait_for_auth_ok(async::Receiver<WsIncoming>& frames, const std::string& event_id) {
  const auto deadline = async::Clock::now() + limits().auth_ok;
  for (;;) {
    NextFrame f = co_await next_text(frames, deadline);
    switch (f.kind) {
      case NextFrame::Kind::TimedOut:
        co_return err("timeout waiting for auth OK");
      case NextFrame::Kind::Ended:
        co_return err("relay closed during auth OK");
      case NextFrame::Kind::Failed:
        co_return err("WS error during auth OK: " + f.data);
      case NextFrame::Kind::Text: {
        AuthOk answer = parse_auth_ok_frame(f.data, event_id);
        if (answer.kind == AuthOk::Kind::Accepted) co_return Status{};
        if (answer.kind == AuthOk::Kind::Failed) co_return err(std::move(answer.error));
        break;
      }
    }
  }
}

awaitable<Status> wait_for_eose(async::Receiver<WsIncoming>& frames) {
  const auto deadline = async::Clock::now() + limits().eose;
  for (;;) {
    NextFrame f = co_await next_text(frames, deadline);
    switch (f.kind) {
      case NextFrame::Kind::TimedOut:
        co_return err("timeout waiting for EOSE");
      case NextFrame::Kind::Ended:
        co_return err("relay closed waiting for EOSE");
      case NextFrame::Kind::Failed:
        co_return err("WS error waiting for EOSE: " + f.data);
      case NextFrame::Kind::Text:
        if (is_eose_frame(f.data)) co_return Status{};
        break;  // events before the end of stored events are never handed to the core
    }
  }
}

// The relay URL as a Nostr relay URL: an absolute ws or wss URL.
Status check_relay_url(const std::string& relay_url) {
  auto u = url::parse(relay_url);
  if (!u) return err("invalid relay URL: " + u.error());
  if (u->scheme() != "ws" && u->scheme() != "wss") return err("invalid relay URL: unsupported scheme: " + u->scheme());
  return {};
}

json::Value object_with(const char* key, std::string value) {
  json::Value v = json::Value::object();
  v[key] = std::move(value);
  return v;
}

// Drops the connection at every end of the session, without a closing handshake.
struct DropOnExit {
  std::shared_ptr<WsConnection> conn;
  ~DropOnExit() {
    if (conn) conn->drop();
  }
};

}  // namespace

awaitable<void> run_cpu_work(const CpuWork& cpu, std::function<void()> work) {
  if (!cpu) {
    work();
    co_return;
  }
  awaitable<void> running = cpu(std::move(work));
  co_await std::move(running);
}

awaitable<Status> pairing_relay_session(const Emit& emit, SessionTaskItems& items) {
  const auto generation = items.generation;
  const std::uint64_t number = items.number;
  auto current = [generation, number] { return generation->load(std::memory_order_acquire) == number; };
  auto emit_if_current = [&](const char* event, const json::Value& payload) {
    if (current()) emit(event, payload);
  };

  // 1. Connect, within the opening's time limit. Neither the token nor the queue is watched before
  // the loop.
  auto opened = co_await kavel_ws::ws_open(items.relay_url, {async::Clock::now() + kavel_ws::open_limit(), nullptr});
  if (!opened) co_return err("WebSocket connection failed: " + opened.error());
  DropOnExit dropper{std::move(*opened)};
  WsConnection& conn = *dropper.conn;
  async::Receiver<WsIncoming> frames = conn.start_reader(kReadAhead);

  // 2-6. Login, when the relay asks for it.
  auto challenge = co_await wait_for_auth_challenge(frames);
  if (!challenge) co_return std::move(challenge).take_error();
  if (*challenge) {
    if (auto ok = check_relay_url(items.relay_url); !ok) co_return ok;
    std::string auth;
    std::string auth_id;
    {
      auto slot = co_await items.session->lock();
      if (!*slot) co_return err("session gone during auth");
      kavel::pairing::UnsignedEvent login;
      login.kind = kAuthKind;
      login.tags = {{"relay", items.relay_url}, {"challenge", **challenge}};
      Status signed_ok;
      std::function<void()> work = [&] {
        auto signed_event = kavel::pairing::sign_session_event(**slot, login);
        if (!signed_event) {
          signed_ok = err("sign auth event: " + signed_event.error().display());
          return;
        }
        auth_id = signed_event->id_hex();
        auth = auth_message(*signed_event);
      };
      co_await run_cpu_work(items.cpu, std::move(work));
      if (!signed_ok) co_return signed_ok;
    }
    if (auto sent = co_await conn.send_text(std::move(auth)); !sent) co_return err("send auth: " + sent.error());
    if (auto ok = co_await wait_for_auth_ok(frames, auth_id); !ok) co_return ok;
  }

  // 7-9. Subscribe and wait for the end of stored events.
  std::string pubkey;
  {
    auto slot = co_await items.session->lock();
    if (!*slot) co_return err("session gone");
    pubkey = (*slot)->public_key_hex();
  }
  if (auto sent = co_await conn.send_text(req_message(pubkey)); !sent) co_return err("subscribe failed: " + sent.error());
  if (auto ok = co_await wait_for_eose(frames); !ok) co_return ok;

  // Writes out what is queued at this moment; a failed write ends the writing out.
  auto write_out = [&]() -> awaitable<void> {
    for (std::string& text : items.outgoing.drain()) {
      if (auto sent = co_await conn.send_text(std::move(text)); !sent) co_return;
    }
  };

  // 10. The loop.
  const auto session_end = async::Clock::now() + limits().session;
  async::StartPicker pick;
  for (;;) {
    if (!current()) {
      co_await write_out();
      co_return Status{};
    }
    const std::size_t ready =
        co_await async::select(pick, async::on_cancel(items.token), async::on_deadline(session_end),
                               async::on_item(items.outgoing), async::on_recv(frames));
    switch (ready) {
      case 0:
        co_await write_out();
        co_return Status{};
      case 1:
        emit_if_current("pairing-error", object_with("message", "Session timed out"));
        co_return Status{};
      case 2: {
        auto next = items.outgoing.try_recv();
        if (next.status != async::TryRecvStatus::item) break;
        if (auto sent = co_await conn.send_text(std::move(*next.item)); !sent) {
          co_return err("publish failed: " + sent.error());
        }
        break;
      }
      case 3: {
        auto in = frames.try_recv();
        if (in.status != async::TryRecvStatus::item) co_return err("relay connection closed");
        if (in.item->kind == WsIncoming::Kind::failed) co_return err("WS read error: " + in.item->data);
        if (in.item->kind != WsIncoming::Kind::text) break;
        auto event = parse_event_frame(in.item->data, kSubscriptionId);
        if (!event) break;
        if (!current()) {
          co_await write_out();
          co_return Status{};
        }
        auto slot = co_await items.session->lock();
        if (!*slot) co_return Status{};
        kavel::pairing::PairingSession& session = **slot;
        // What the event came to: each step decrypts (and checks) it, so all of them run on the
        // CPU pool, in the order they would run in place, while the session stays locked.
        std::optional<kavel::pairing::AbortReason> aborted;
        std::optional<std::string> code;
        bool completed = false;
        bool phone_failed = false;
        std::function<void()> work = [&] {
          if (auto reason = kavel::pairing::handle_abort(session, *event)) {
            aborted = *reason;
            return;
          }
          if (auto offered = kavel::pairing::handle_offer(session, *event)) {
            code = std::move(*offered);
            return;
          }
          auto complete = kavel::pairing::handle_complete(session, *event);
          completed = static_cast<bool>(complete);
          phone_failed = !completed && complete.error().display().find("success=false") != std::string::npos;
        };
        co_await run_cpu_work(items.cpu, std::move(work));
        if (aborted) {
          emit_if_current("pairing-aborted", object_with("reason", std::string(kavel::pairing::abort_reason_name(*aborted))));
          co_return Status{};
        }
        if (code) {
          emit_if_current("pairing-sas-received", object_with("sas", std::move(*code)));
          break;
        }
        if (completed) {
          emit_if_current("pairing-complete", json::Value::object());
          co_return Status{};
        }
        if (phone_failed) {
          emit_if_current("pairing-error", object_with("message", "Mobile device reported failure importing credentials"));
          co_return Status{};
        }
        break;  // refused: a stranger, a duplicate, the wrong state, an expired session
      }
      default:
        co_return Status{};  // not reached: the token and the timer are never left out
    }
  }
}

awaitable<void> pairing_session_task(Emit emit, SessionTaskItems items) {
  const auto generation = items.generation;
  const std::uint64_t number = items.number;
  auto current = [generation, number] { return generation->load(std::memory_order_acquire) == number; };

  Status outcome = co_await pairing_relay_session(emit, items);
  if (!outcome && current()) emit("pairing-error", object_with("message", outcome.error()));
  {
    auto slot = co_await items.session->lock();
    if (current()) slot->reset();
  }
}

}  // namespace tavrin::pairing
