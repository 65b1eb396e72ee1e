/*
 * Queues events for the page, routes invoked commands, and brings plugins, states and tasks up and
 * down in order. Events from both kinds of emitter join one locked queue, and a posted drain
 * groups neighbours of one name before handing them to the backend. A command with the "plugin:"
 * prefix must pass the capability check before a plugin sees it, while others go to the program's
 * handler. The builder fills the core before returning it, setup runs once, and shutdown ends the
 * runtime before states and plugins are released.
 */
#include "framework/core/app.hpp"

#include "base/json/json.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrin::fw {

// ---- AppHandle ----

namespace {

EventBatch one_event(AppCore* core, const std::string& event, const json::Value& payload) {
  EventBatch batch(core->backend().event_framing(event));
  batch.add([&](std::string& out) { json::dump_into(out, payload); });
  return batch;
}

}  // namespace

void AppHandle::emit(const std::string& event, const json::Value& payload, std::function<bool()> deliver_if) const {
  // The null backlog means that no outlet counts these events; an outlet's emit passes its own
  // backlog instead.
  core_->queue_events(event, one_event(core_, event, payload), std::move(deliver_if), nullptr);
}

EventBatch AppHandle::batch(const std::string& event) const { return EventBatch(core_->backend().event_framing(event)); }

void AppHandle::emit(const std::string& event, EventBatch batch, std::function<bool()> deliver_if) const {
  if (batch.empty()) return;
  core_->queue_events(event, std::move(batch), std::move(deliver_if), nullptr);
}

// ---- EventOutlet ----

EventOutlet::EventOutlet(const AppHandle& app, BacklogLimits limits)
    : core_(app.core()), backlog_(std::make_shared<EventBacklog>(limits)) {}

void EventOutlet::emit(const std::string& event, const json::Value& payload, std::function<bool()> deliver_if) const {
  // The backlog travels with the batch, so the drain can report the events back to the outlet they
  // came from.
  core_->queue_events(event, one_event(core_, event, payload), std::move(deliver_if), backlog_);
}

EventBatch EventOutlet::batch(const std::string& event) const {
  return EventBatch(core_->backend().event_framing(event));
}

void EventOutlet::emit(const std::string& event, EventBatch batch, std::function<bool()> deliver_if) const {
  if (batch.empty()) return;
  core_->queue_events(event, std::move(batch), std::move(deliver_if), backlog_);
}

Result<std::filesystem::path> AppHandle::app_data_dir() const {
  if (core_->options().data_dir) return *core_->options().data_dir;
  return default_app_data_dir(core_->context().config.identifier);
}

boost::asio::any_io_executor AppHandle::executor() const { return core_->runtime().executor(); }
boost::asio::any_io_executor AppHandle::cpu_executor() const { return core_->runtime().cpu_executor(); }
bool AppHandle::spawn(boost::asio::awaitable<void> task) const { return core_->runtime().spawn(std::move(task)); }
void AppHandle::post_main(std::function<void()> fn) const { core_->backend().post(std::move(fn)); }
const AppContext& AppHandle::context() const { return core_->context(); }
Window* AppHandle::window(std::string_view label) const { return core_->backend().window(label); }
void AppHandle::exit(int code) const { core_->backend().exit(code); }

// ---- AppCore ----

// Events wait here, in emission order, for one drain on the main thread that hands them to the
// backend: adjacent batches of one name go out together.
struct AppCore::QueuedEvents {
  struct Item {
    std::string name;
    EventBatch batch;
    std::function<bool()> deliver_if;
    std::shared_ptr<EventBacklog> backlog;
  };
  std::mutex mu;
  std::deque<Item> items;
  // True from the moment a drain is claimed until that drain takes the items, so a burst of events
  // costs one post.
  bool drain_posted = false;
};

namespace {

// The payload bytes handed over together, at most (a larger batch goes alone).
constexpr std::size_t kBatchBytes = 256 * 1024;

// What one delivery gives back to the backlogs once it has been handed over (one report for each
// backlog; a delivery mostly holds events of one source).
struct Release {
  struct Part {
    std::shared_ptr<EventBacklog> backlog;
    std::size_t events = 0;
    std::size_t bytes = 0;
  };
  std::vector<Part> parts;
  // Adds to the part that already holds this backlog: batches of 3 and 5 events from one outlet
  // become one report of 8. Events without a backlog are left out.
  void add(const std::shared_ptr<EventBacklog>& b, std::size_t events, std::size_t bytes) {
    if (!b) return;
    auto it = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.backlog == b; });
    if (it == parts.end()) it = parts.insert(parts.end(), Part{b});
    it->events += events;
    it->bytes += bytes;
  }
  void operator()() const {
    for (const Part& p : parts) p.backlog->delivered(p.events, p.bytes);
  }
};

}  // namespace

void AppCore::queue_events(std::string name, EventBatch batch, std::function<bool()> deliver_if,
                           std::shared_ptr<EventBacklog> backlog) {
  // Counted before the batch is moved into the queue, because its sizes are read here and a drain
  // may report it delivered soon after the push.
  if (backlog) backlog->added(batch.size(), batch.payload_bytes());
  auto q = events_;
  bool post = false;
  {
    std::lock_guard lk(q->mu);
    q->items.push_back({std::move(name), std::move(batch), std::move(deliver_if), std::move(backlog)});
    if (!q->drain_posted) post = q->drain_posted = true;
  }
  if (!post) return;
  Backend* b = backend_.get();
  b->post([b, q] {
    std::deque<QueuedEvents::Item> items;
    {
      std::lock_guard lk(q->mu);
      // The swap and the flag change share one lock. Were the flag lowered later, an event queued
      // in between would see a drain as pending, post none and stay behind until another event
      // came.
      items.swap(q->items);
      q->drain_posted = false;
    }
    // Each delivery check is asked here, just before its events are handed over.
    std::string name;
    std::vector<EventBatch> batches;
    std::size_t bytes = 0;
    Release release;
    auto flush = [&] {
      if (batches.empty()) return;
      b->deliver_events(name, std::move(batches), std::move(release));
      // The move leaves the vector in an unspecified state, so it is cleared before the next group
      // is collected. The release and byte count start afresh with it.
      batches.clear();
      release = {};
      bytes = 0;
    };
    for (auto& item : items) {
      const std::size_t events = item.batch.size();
      const std::size_t item_bytes = item.batch.payload_bytes();
      if (item.deliver_if && !item.deliver_if()) {
        // A dropped batch is still reported, since it was counted when queued; otherwise the
        // backlog would keep its events and bytes for good.
        if (item.backlog) item.backlog->delivered(events, item_bytes);
        continue;
      }
      // A delivery stays small enough for the page to take in stride.
      if (!batches.empty() && (item.name != name || bytes + item_bytes > kBatchBytes)) flush();
      // Only the first batch of a group sets the name. With the limit of 262144 bytes, batches of
      // 200000 and 100000 bytes go out separately, while one of 300000 goes alone, because an
      // empty group skips the size test.
      if (batches.empty()) name = std::move(item.name);
      bytes += item_bytes;
      release.add(item.backlog, events, item_bytes);
      batches.push_back(std::move(item.batch));
    }
    // The last group has no following item to push it out.
    flush();
  });
}

AppCore::AppCore(AppContext context, std::unique_ptr<Backend> backend, AppOptions options)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      options_(std::move(options)),
      events_(std::make_shared<QueuedEvents>()) {
  runtime_ = std::make_unique<async::Runtime>(options_.worker_threads);
  // The backend's plugins come before those the builder adds, and handle takes the first plugin
  // whose name matches, so on a duplicate name the backend's one serves the call.
  for (auto& p : backend_->core_plugins()) add_plugin(std::move(p));
}

AppCore::~AppCore() { shutdown(); }

void AppCore::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

Responder AppCore::make_responder(Responder::Sink sink) {
  Backend* b = backend_.get();
  return Responder([b](std::function<void()> fn) { b->post_reply(std::move(fn)); }, std::move(sink), pending_);
}

void AppCore::handle(InvokeRequest request, Responder responder) {
  AppHandle app(this);
  constexpr std::string_view kPlugin = "plugin:";
  if (request.command.rfind(kPlugin, 0) == 0) {
    // The check gets the full command text, prefix included, because the capability maps are keyed
    // that way.
    if (auto ok = context_.capability.check(request.command, request.caller); !ok) {
      responder.reject(ok.error());
      return;
    }
    std::string_view rest = std::string_view(request.command).substr(kPlugin.size());
    // "plugin:window|minimize" gives the plugin name "window" and the command "minimize". Without
    // a bar the whole rest becomes the name, and the test in the loop keeps the call from reaching
    // a plugin.
    auto bar = rest.find('|');
    std::string plugin_name(rest.substr(0, bar));
    for (auto& p : plugins_) {
      if (p->name() == plugin_name && bar != std::string_view::npos) {
        PluginCall call{std::string(rest.substr(bar + 1)), std::move(request.args), request.caller,
                        context_.capability.scope(plugin_name)};
        p->invoke(app, std::move(call), std::move(responder));
        return;
      }
    }
    // Allowed, but no plugin of this platform serves it (path, menu, image, tray, ...).
    responder.reject(kNotSupported);
    return;
  }
  // A handler that returns false must leave the responder unused, because the rejection below
  // answers through it.
  if (handler_ && handler_(app, request, responder)) return;
  responder.reject("Command " + request.command + " not found");
}

void AppCore::run_setup() {
  if (setup_done_) return;
  // Raised before the setups run, so that a nested call returns at once. Plugins are set up ahead
  // of the program's own setup, which may therefore build on them.
  setup_done_ = true;
  AppHandle app(this);
  for (auto& p : plugins_) p->setup(app);
  if (setup_) setup_(app);
}

int AppCore::run() {
  int code = backend_->run(*this);
  shutdown();
  return code;
}

void AppCore::shutdown() {
  // Both run and the destructor come here; the flag makes the second call do nothing.
  if (shut_down_) return;
  shut_down_ = true;
  // Tasks first, so that none of them touches the state objects or the window after they are gone.
  runtime_->shutdown();
  states_.clear();
  plugins_.clear();
  // The hooks run when states and plugins are already gone, so a hook must not reach for either.
  for (auto& hook : shutdown_hooks_) hook();
}

// ---- Builder ----

std::unique_ptr<AppCore> Builder::build(AppContext context, std::unique_ptr<Backend> backend, AppOptions options) {
  auto core = std::make_unique<AppCore>(std::move(context), std::move(backend), std::move(options));
  for (auto& p : plugins_) core->add_plugin(std::move(p));
  // The builder's parts have been moved into the core, so the emptied lists hold nothing for a
  // second build.
  plugins_.clear();
  for (auto& reg : states_) reg(core->states());
  states_.clear();
  core->set_setup(std::move(setup_));
  core->set_invoke_handler(std::move(handler_));
  return core;
}

// ---- data directory ----

Result<std::filesystem::path> default_app_data_dir(const std::string& identifier) {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME counts as unset, and the path then falls back to
  // ".local/share" under HOME.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return err("no home directory (HOME is not set)");
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / identifier;
}

Status create_private_dir(const std::filesystem::path& dir) {
  // Walk down from the first existing ancestor so that every directory we create is 0700.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path p = dir;
  std::error_code ec;
  while (!p.empty() && !std::filesystem::exists(p, ec)) {
    missing.push_back(p);
    // The root is its own parent, so without this the walk could loop forever.
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  // The deepest directory was collected first, so the list is walked backwards: with only "/a"
  // present, "/a/b" is made before "/a/b/c". EEXIST is accepted because another process may have
  // made the directory since the walk.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return err(std::string(std::strerror(errno)) + " (os error " + std::to_string(errno) + ")");
    }
  }
  // EEXIST can also mean a plain file of that name, so the result is tested once more. A directory
  // that was there before keeps its own mode.
  if (!std::filesystem::is_directory(dir, ec)) {
    return err(std::string(std::strerror(ENOTDIR)) + " (os error " + std::to_string(ENOTDIR) + ")");
  }
  return {};
}

}  // namespace tavrin::fw
