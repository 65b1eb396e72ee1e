/*
 * Routes a command by name to its handler and answers with a JSON value or an error text. Main
 * commands compute their result within the call. Task commands hand back a result that is ready,
 * deferred or still to be awaited, and dispatch_command answers it at once, through a callback or
 * from a spawned coroutine. Handlers read their arguments through ArgReader before they touch app
 * state, so a bad argument has no side effect. A std::exception thrown by a handler or its
 * coroutine becomes a rejection that names the command.
 */
#include "lib/dispatch.hpp"

#include <array>
#include <exception>
#include <optional>

#include "cua/cua_manager.hpp"
#include "harness/harness_manager.hpp"
#include "host_http/host_http.hpp"
#include "host_http/host_sse_handle.hpp"
#include "kavel_ws/kavel_ws.hpp"
#include "identity/identity.hpp"
#include "identity/signing.hpp"
#include "lib/args.hpp"
#include "lib/error_log.hpp"
#include "pairing/pairing.hpp"

namespace tavrin::lib {
namespace {

using boost::asio::awaitable;

// ---- main-thread commands ----

Result<json::Value> cmd_write_shell_error_log(fw::AppHandle& app, const json::Value& args) {
  // Without "text" nothing is logged and the page sees "invalid args `text` for command
  // `write_shell_error_log`: command write_shell_error_log missing required key text".
  auto text = ArgReader(args, "write_shell_error_log").string("text");
  if (!text) return std::move(text).take_error();
  if (auto ok = append_shell_error_log(app, *text); !ok) return std::move(ok).take_error();
  return json::Value(nullptr);
}

Result<json::Value> cmd_desktop_install_kind(fw::AppHandle&, const json::Value&) {
  return json::Value(desktop_install_kind());
}

Result<json::Value> cmd_harness_status(fw::AppHandle& app, const json::Value&) {
  return app.state<harness::HarnessManager>().status().to_json();
}

// The chat socket commands do their ordered part here, on the main thread as the request arrives
// (so a disconnect racing a following connect can never end the new connection); only a send's
// wait for room in a full queue is left to the coroutine.
awaitable<Result<json::Value>> ready(Result<json::Value> r) { co_return r; }

// A Status carries no value, so success becomes JSON null. The work is taken by value because it
// must live in this coroutine's frame until it is awaited.
awaitable<Result<json::Value>> null_when_ok(awaitable<Status> work) {
  auto ok = co_await std::move(work);
  if (!ok) co_return std::move(ok).take_error();
  co_return json::Value(nullptr);
}

// A plain function, not a coroutine: its body has run in full when it returns, and ready() only
// wraps the finished result. Turning it into a coroutine would put the connect off until the
// runtime starts it, and the order of requests would be lost.
awaitable<Result<json::Value>> cmd_kavel_ws_connect(fw::AppHandle app, json::Value args) {
  auto url = ArgReader(args, "kavel_ws_connect").string("url");
  if (!url) return ready(std::move(url).take_error());
  auto ok = kavel_ws::kavel_ws_connect(app, app.state<kavel_ws::KavelWsHandle>(), *url);
  if (!ok) return ready(std::move(ok).take_error());
  return ready(json::Value(nullptr));
}

// Answered on the main thread when the text goes into the queue at once; a send that must wait
// for room is answered when its text enters the queue, without a task of its own.
async::NowOrLater<Result<json::Value>> cmd_kavel_ws_send(fw::AppHandle app, json::Value args) {
  using Outcome = async::NowOrLater<Result<json::Value>>;
  auto message = ArgReader(args, "kavel_ws_send").string("message");
  if (!message) return Outcome::now(std::move(message).take_error());
  auto sent = kavel_ws::kavel_ws_send(app.state<kavel_ws::KavelWsHandle>(), std::move(*message));
  // Shared by the immediate and the deferred path, so both give the page the same answer: null or
  // the error text.
  auto as_result = [](Status ok) -> Result<json::Value> {
    if (!ok) return std::move(ok).take_error();
    return json::Value(nullptr);
  };
  // The order of the tests matters: take_later is reached only when the outcome is neither ready
  // nor deferred, and null_when_ok then does the conversion that as_result does for the other two.
  if (sent.ready()) return Outcome::now(as_result(sent.take_now()));
  if (sent.deferred()) return Outcome(sent.take_deferred().map(as_result));
  return null_when_ok(sent.take_later());
}

// Like the connect, a plain function, so the disconnect has happened before the next request is
// dispatched.
awaitable<Result<json::Value>> cmd_kavel_ws_disconnect(fw::AppHandle app, json::Value) {
  auto ok = kavel_ws::kavel_ws_disconnect(app.state<kavel_ws::KavelWsHandle>());
  if (!ok) return ready(std::move(ok).take_error());
  return ready(json::Value(nullptr));
}

Result<json::Value> cmd_identity_get_or_create(fw::AppHandle& app, const json::Value&) {
  return identity::identity_get_or_create(app);
}

Result<json::Value> cmd_identity_sign_event(fw::AppHandle& app, const json::Value& args) {
  auto request = ArgReader(args, "identity_sign_event")
                     .required<identity::SignEventRequest>("request", identity::decode_sign_event_request);
  if (!request) return std::move(request).take_error();
  return identity::identity_sign_event(app, *request);
}

// ---- task commands ----

awaitable<Result<json::Value>> http_request(fw::AppHandle app, std::string name, json::Value args) {
  // The parameters are taken by value because this coroutine outlives the call that made it;
  // ArgReader keeps only a reference to args, which stays valid in the coroutine's frame.
  auto req = ArgReader(args, name).required<host_http::HostHttpRequest>("request", host_http::decode_host_http_request);
  if (!req) co_return std::move(req).take_error();
  auto resp = co_await host_http::host_http_execute(app, std::move(*req));
  if (!resp) co_return std::move(resp).take_error();
  co_return resp->to_json();
}

// Two commands share http_request and differ here only in the name shown in argument errors. The
// lambda keeps a view of the name, so callers must pass text that outlives the table, such as a
// literal; each call copies it into the coroutine.
TaskCommand http_request_command(std::string_view name) {
  return [name](fw::AppHandle app, json::Value args) { return http_request(app, std::string(name), std::move(args)); };
}

// A coroutine, so even its argument checks run on the runtime. The url is checked first: when both
// arguments are missing, the error names only "url".
awaitable<Result<json::Value>> cmd_host_http_sse_start(fw::AppHandle app, json::Value args) {
  ArgReader a(args, "host_http_sse_start");
  auto url = a.string("url");
  if (!url) co_return std::move(url).take_error();
  auto id = a.string("streamId");
  if (!id) co_return std::move(id).take_error();
  auto ok = host_http::host_http_sse_start(app, app.state<host_http::HostSseHandle>(), *url, *id);
  if (!ok) co_return std::move(ok).take_error();
  co_return json::Value(nullptr);
}

awaitable<Result<json::Value>> cmd_host_http_sse_stop(fw::AppHandle app, json::Value args) {
  auto id = ArgReader(args, "host_http_sse_stop").string("streamId");
  if (!id) co_return std::move(id).take_error();
  auto ok = host_http::host_http_sse_stop(app.state<host_http::HostSseHandle>(), *id);
  if (!ok) co_return std::move(ok).take_error();
  co_return json::Value(nullptr);
}

Result<json::Value> cmd_cua_status(fw::AppHandle& app, const json::Value&) {
  return app.state<cua::CuaManager>().status().to_json();
}

Result<json::Value> cmd_cua_try_spawn(fw::AppHandle& app, const json::Value&) {
  return app.state<cua::CuaManager>().try_spawn().to_json();
}

// A pairing start takes its place in the queue of starts here, as the request arrives, so that
// starts run in the order the page sent them.
awaitable<Result<json::Value>> cmd_start_pairing(fw::AppHandle app, json::Value args) {
  // A missing or null tenantUrl goes on as an empty optional. One of the wrong type returns below,
  // before a place in the queue is taken.
  auto tenant_url = ArgReader(args, "start_pairing").optional_string("tenantUrl");
  if (!tenant_url) return ready(std::move(tenant_url).take_error());
  auto& handle = app.state<pairing::PairingHandle>();
  // The enqueue() among the call's arguments runs now, while the coroutine's body waits to be
  // started. The lambda captures nothing on purpose: its closure is gone after this statement, so
  // captures would dangle, whereas parameters are kept in the coroutine's frame. The handle is
  // held by reference and must outlive the pairing start.
  return [](fw::AppHandle app, pairing::PairingHandle& handle, std::optional<std::string> tenant_url,
            async::AsyncMutex<>::Ticket place) -> awaitable<Result<json::Value>> {
    auto started = co_await pairing::start_pairing(app, handle, std::move(tenant_url), std::move(place));
    if (!started) co_return std::move(started).take_error();
    co_return json::Value(std::move(started->link));
  }(app, handle, std::move(*tenant_url), handle.op_lock().enqueue());
}

awaitable<Result<json::Value>> cmd_confirm_pairing_sas(fw::AppHandle app, json::Value) {
  return null_when_ok(pairing::confirm_pairing_sas(app.state<pairing::PairingHandle>(), pairing::app_cpu_work(app)));
}

awaitable<Result<json::Value>> cmd_cancel_pairing(fw::AppHandle app, json::Value) {
  return null_when_ok(pairing::cancel_pairing(app.state<pairing::PairingHandle>(), pairing::app_cpu_work(app)));
}

// Built once, on the first call. Each row fills the function that matches its kind and leaves the
// other empty, and dispatch_command picks by kind, so the two must agree. The array size must
// follow the number of rows: too small does not compile, too large leaves blank rows at the end.
const std::array<CommandEntry, 17>& table() {
  static const std::array<CommandEntry, 17> t = {{
      {"cua_status", CommandKind::Main, cmd_cua_status, {}},
      {"cua_try_spawn", CommandKind::Main, cmd_cua_try_spawn, {}},
      {"harness_status", CommandKind::Main, cmd_harness_status, {}},
      {"identity_sign_event", CommandKind::Main, cmd_identity_sign_event, {}},
      {"write_shell_error_log", CommandKind::Main, cmd_write_shell_error_log, {}},
      {"identity_get_or_create", CommandKind::Main, cmd_identity_get_or_create, {}},
      {"desktop_install_kind", CommandKind::Main, cmd_desktop_install_kind, {}},
      {"start_pairing", CommandKind::Task, {}, cmd_start_pairing},
      {"cancel_pairing", CommandKind::Task, {}, cmd_cancel_pairing},
      {"confirm_pairing_sas", CommandKind::Task, {}, cmd_confirm_pairing_sas},
      {"kavel_ws_connect", CommandKind::Task, {}, cmd_kavel_ws_connect},
      {"kavel_ws_send", CommandKind::Task, {}, cmd_kavel_ws_send},
      {"kavel_ws_disconnect", CommandKind::Task, {}, cmd_kavel_ws_disconnect},
      {"host_http_request", CommandKind::Task, {}, http_request_command("host_http_request")},
      {"directory_http_request", CommandKind::Task, {}, http_request_command("directory_http_request")},
      {"host_http_sse_start", CommandKind::Task, {}, cmd_host_http_sse_start},
      {"host_http_sse_stop", CommandKind::Task, {}, cmd_host_http_sse_stop},
  }};
  return t;
}

void reply(const fw::Responder& responder, Result<json::Value> result) {
  if (result) {
    responder.resolve(std::move(*result));
  } else {
    responder.reject(result.error());
  }
}

}  // namespace

// The span points into a static array, so callers may keep it.
std::span<const CommandEntry> command_table() { return table(); }

// Returns true once a command is matched, even if it fails or its answer comes later. False means
// no row has that name; the request and the responder are then untouched, and the caller still has
// to answer.
bool dispatch_command(fw::AppHandle& app, fw::InvokeRequest& request, fw::Responder& responder) {
  for (const auto& entry : table()) {
    if (entry.name != request.command) continue;
    if (entry.kind == CommandKind::Main) {
      Result<json::Value> r = err("");
      try {
        r = entry.main(app, request.args);
      } catch (const std::exception& e) {
        r = err(std::string(entry.name) + " failed: " + e.what());
      }
      reply(responder, std::move(r));
      return true;
    }
    // Task: the command function runs now, on the main thread; its coroutine on the runtime.
    Result<json::Value> r = err("");
    // Stays empty when the command function throws; r then holds the error text and the branch
    // below replies with it.
    std::optional<async::NowOrLater<Result<json::Value>>> started;
    try {
      // The args are moved out, so the request must not be read for them after this point.
      started.emplace(entry.task(app, std::move(request.args)));
    } catch (const std::exception& e) {
      r = err(std::string(entry.name) + " failed: " + e.what());
    }
    if (!started || started->ready()) {
      if (started) r = started->take_now();
      reply(responder, std::move(r));
      return true;
    }
    if (started->deferred()) {
      // The callback holds its own copy of the responder, since the reference belongs to a caller
      // that may have returned by then.
      started->take_deferred().then([responder](Result<json::Value> r) { reply(responder, std::move(r)); });
      return true;
    }
    awaitable<Result<json::Value>> work = started->take_later();
    std::string name(entry.name);
    // As in cmd_start_pairing, all state is passed as parameters, so that it lives in the
    // coroutine's frame.
    app.spawn([](awaitable<Result<json::Value>> work, fw::Responder responder, std::string name) -> awaitable<void> {
      Result<json::Value> r = err("");
      // A second try is needed: a coroutine's exception surfaces where it is awaited, not where
      // the command function was called, so the earlier catch can't see it.
      try {
        r = co_await std::move(work);
      } catch (const std::exception& e) {
        r = err(name + " failed: " + e.what());
      }
      reply(responder, std::move(r));
    }(std::move(work), responder, std::move(name)));
    return true;
  }
  return false;
}

}  // namespace tavrin::lib
