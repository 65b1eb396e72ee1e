#pragma once
// The portable core of our webview framework: application builder, managed state, plugins, the
// routing of page requests, event emission and the asynchronous runtime. Backends (GTK, headless)
// own the main thread, the window and the page.
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/runtime.hpp"
#include "base/common/result.hpp"
#include "framework/core/acl.hpp"
#include "framework/core/config.hpp"
#include "framework/core/event_batch.hpp"
#include "framework/core/event_backlog.hpp"
#include "framework/core/json_value.hpp"
#include "framework/core/responder.hpp"
#include "framework/core/state.hpp"

namespace tavrin::fw {

class AppCore;
class AppHandle;
class EventBacklog;

// The answer of a framework command the capability allows but this platform does not carry out.
inline constexpr const char* kNotSupported = "not supported on this platform";

// A request of the page, as the backend hands it over after its own checks.
struct InvokeRequest {
  std::string command;
  json::Value args = json::Value::object();
  Capability::Caller caller;
};

// The window operations the framework's window commands need. Implemented by the backend.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Status show() = 0;
};

// A framework plugin. Its commands are "plugin:<name>|<command>"; they reach it only after the
// capability allowed them. It must answer every call exactly once through the responder.
struct PluginCall {
  std::string command;  // the part after "|"
  json::Value args;
  Capability::Caller caller;
  const Scope* scope = nullptr;  // the plugin's global scope, when it has one
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual void setup(AppHandle& app) {}
  virtual void invoke(AppHandle& app, PluginCall call, Responder responder) = 0;
};

// The main-thread side that a backend provides.
class Backend {
 public:
  virtual ~Backend() = default;
  // Runs fn on the main thread, in the order of the calls. Callable from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs a reply's sending on the main thread, in order with everything posted before it. A
  // backend may run it at once when it is called on the main thread with nothing posted waiting
  // (the order is the same); by default it is posted.
  virtual void post_reply(std::function<void()> fn) { post(std::move(fn)); }
  // What goes around each event's payload in the text of an event batch (event_batch.hpp): the
  // form this backend hands on as it stands. By default a JSON array of the payloads. Callable
  // from any thread.
  virtual std::shared_ptr<const EventFraming> event_framing(const std::string& name) { return nullptr; }
  // Hands events of one name to the page, in order, as if one at a time: the batches, one after
  // the other (several when several were waiting). `delivered` must be called exactly once, on
  // the main thread, when the page has taken them or they could not be handed over; until then
  // they count in their sources' backlogs. Main thread only.
  virtual void deliver_events(const std::string& name, std::vector<EventBatch> batches,
                              std::function<void()> delivered) = 0;
  // Creates the windows, runs the main loop and calls core.run_setup() once it is ready.
  // Returns the exit code when the loop ends.
  virtual int run(AppCore& core) = 0;
  // Ends the main loop with the given code. Main thread only.
  virtual void exit(int code) = 0;
  virtual Window* window(std::string_view label) = 0;
  // The framework's own plugins (window, app, event, ...) that this backend implements.
  virtual std::vector<std::unique_ptr<Plugin>> core_plugins() { return {}; }
};

// A cheap, copyable handle on the running application, usable from any thread.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(AppCore* core) : core_(core) {}

  // Sends an event to the page. The payload is serialised now; `deliver_if`, when given, is asked
  // on the main thread just before delivery, and the event is dropped when it answers false.
  // Events reach the page in the order of their emission (from any thread).
  void emit(const std::string& event, const json::Value& payload, std::function<bool()> deliver_if = {}) const;
  // An empty batch of events of this name, for emit(batch) below.
  EventBatch batch(const std::string& event) const;
  // Sends every event of the batch, in order, with one delivery check for them all.
  void emit(const std::string& event, EventBatch batch, std::function<bool()> deliver_if = {}) const;

  template <class T>
  T& state() const;

  // The application data directory (not created here). Error: the cause.
  Result<std::filesystem::path> app_data_dir() const;

  // The runtime's event loop, where every task runs: nothing posted here may block.
  boost::asio::any_io_executor executor() const;
  // The runtime's small pool for work that takes long on the CPU or blocks (a D-Bus call).
  boost::asio::any_io_executor cpu_executor() const;
  // Starts a detached task on the runtime's event loop. False once the runtime has stopped.
  bool spawn(boost::asio::awaitable<void> task) const;
  // Inside a task: runs `f()` on the CPU pool and resumes the task with its result.
  template <class F>
  boost::asio::awaitable<std::invoke_result_t<F&>> offload(F f) const;
  void post_main(std::function<void()> fn) const;
  const AppContext& context() const;
  Window* window(std::string_view label) const;
  void exit(int code) const;  // main thread
  AppCore* core() const { return core_; }

 private:
  AppCore* core_ = nullptr;
};

// Emits the events of one source (a stream, a connection) through its own bounded backlog (see
// event_backlog.hpp): a task asks has_room(), or waits with async::when(outlet.room(), ...),
// before it takes the next piece from the network. Copies share the backlog.
class EventOutlet {
 public:
  explicit EventOutlet(const AppHandle& app, BacklogLimits limits = {});

  // As AppHandle::emit; the event counts in this backlog until it has been handed over. Never
  // refused and never waits: the caller keeps to the limit by waiting for room.
  void emit(const std::string& event, const json::Value& payload, std::function<bool()> deliver_if = {}) const;
  // An empty batch of events of this name.
  EventBatch batch(const std::string& event) const;
  // The batch's events, in order, each counted in the backlog, with one delivery check for them
  // all (they reach the main thread together). The batch's text goes on to the backend as it is.
  void emit(const std::string& event, EventBatch batch, std::function<bool()> deliver_if = {}) const;

  bool has_room() const { return backlog_->has_room(); }
  // Whether there is room beside `events` more events of `bytes` bytes the caller still holds.
  bool has_room_beside(std::size_t events, std::size_t bytes) const { return backlog_->has_room_beside(events, bytes); }
  RoomSource room() const { return RoomSource(backlog_); }
  const EventBacklog& backlog() const { return *backlog_; }

 private:
  AppCore* core_ = nullptr;
  std::shared_ptr<EventBacklog> backlog_;
};

using InvokeHandler = std::function<bool(AppHandle& app, InvokeRequest& request, Responder& responder)>;
using SetupHook = std::function<void(AppHandle& app)>;

struct AppOptions {
  // Overrides the application data directory (tests only).
  std::optional<std::filesystem::path> data_dir;
  unsigned worker_threads = 0;  // threads of the runtime's CPU pool; 0: its default
};

class AppCore {
 public:
  AppCore(AppContext context, std::unique_ptr<Backend> backend, AppOptions options);
  ~AppCore();

  // Queues the batch's events for the page (in order, one delivery check for them all);
  // `backlog` (optional) counts them until they have been handed over. Callable from any thread.
  void queue_events(std::string name, EventBatch batch, std::function<bool()> deliver_if,
                    std::shared_ptr<EventBacklog> backlog);

  // Routes one request that passed the backend's checks (main thread).
  void handle(InvokeRequest request, Responder responder);
  // Makes a responder whose reply the backend sends through `sink` on the main thread.
  Responder make_responder(Responder::Sink sink);
  // Requests whose reply has not been sent yet.
  int pending_replies() const { return pending_->load(); }

  void run_setup();
  int run();
  // Stops the runtime and joins its workers, then destroys the state objects. Idempotent.
  void shutdown();

  StateRegistry& states() { return states_; }
  Backend& backend() { return *backend_; }
  const AppContext& context() const { return context_; }
  async::Runtime& runtime() { return *runtime_; }
  const AppOptions& options() const { return options_; }

  void add_plugin(std::unique_ptr<Plugin> plugin);
  // Runs at shutdown, after the runtime has stopped and the state objects are gone (in the order
  // added): for services whose threads complete work on the runtime.
  void add_shutdown_hook(std::function<void()> hook) { shutdown_hooks_.push_back(std::move(hook)); }
  void set_setup(SetupHook hook) { setup_ = std::move(hook); }
  void set_invoke_handler(InvokeHandler h) { handler_ = std::move(h); }

 private:
  AppContext context_;
  std::unique_ptr<Backend> backend_;
  AppOptions options_;
  StateRegistry states_;
  std::unique_ptr<async::Runtime> runtime_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  InvokeHandler handler_;
  std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
  std::vector<std::function<void()>> shutdown_hooks_;
  struct QueuedEvents;
  std::shared_ptr<QueuedEvents> events_;
  bool shut_down_ = false;
  bool setup_done_ = false;
};

template <class T>
T& AppHandle::state() const {
  return core_->states().get<T>();
}

template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> AppHandle::offload(F f) const {
  return core_->runtime().offload(std::move(f));
}

// Collects plugins, managed state, the setup hook and the command handler, then builds the core.
class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  template <class T>
  Builder& manage(std::shared_ptr<T> object) {
    states_.push_back([object](StateRegistry& r) { r.manage<T>(object); });
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(InvokeHandler h) {
    handler_ = std::move(h);
    return *this;
  }
  std::unique_ptr<AppCore> build(AppContext context, std::unique_ptr<Backend> backend, AppOptions options = {});

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::function<void(StateRegistry&)>> states_;
  SetupHook setup_;
  InvokeHandler handler_;
};

// $XDG_DATA_HOME (or ~/.local/share) joined with the identifier. Error: the cause.
Result<std::filesystem::path> default_app_data_dir(const std::string& identifier);
// Creates a directory and its missing parents; new directories get mode 0700. Error: the cause.
Status create_private_dir(const std::filesystem::path& dir);

}  // namespace tavrin::fw
