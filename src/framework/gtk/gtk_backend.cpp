// The GTK 3 + WebKitGTK 4.1 backend: main loop, windows, the "app" scheme, the page bridge.
#include "framework/gtk/gtk_backend.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/random.h>

#include <boost/asio/post.hpp>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "framework/core/render_device.hpp"
#include "framework/gtk/gtk_internal.hpp"
#include "framework/speech/speech_plugin.hpp"

namespace tavrin::fw::gtk {
namespace {

constexpr const char* kAppScheme = "app";
constexpr const char* kAppHost = "main";
constexpr std::string_view kReleasedBeforeDrag = "the mouse button was released before the drag could start";

std::string random_key_hex() {
  unsigned char buf[32];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = getrandom(buf + got, sizeof buf - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();  // no key, no bridge: never run with a guessable one
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buf) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

bool equal_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// Runs `release` on the main thread: at once when called there, else from the main loop.
template <class F>
void release_on_main(F release) {
  if (g_main_context_is_owner(g_main_context_default())) {
    release();
    return;
  }
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* f = static_cast<F*>(p);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
      },
      new F(std::move(release)));
}

// A string value over the bytes of `json` (the array of a batch's payloads, closed here), which it
// keeps: GVariant's serialised string is the text and a terminating NUL, which a std::string keeps
// behind its bytes anyway. Trusted: the text is UTF-8 of our own writing.
GVariant* payloads_variant(std::string json) {
  json += ']';
  auto* owned = new std::string(std::move(json));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size() + 1,
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GVariant* v = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  return v;
}

// A reply object, released on the main thread whoever drops the last reference.
struct ReplyHandle {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  struct Refs {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  ~ReplyHandle() {
    release_on_main([refs = Refs{reply, context}] {
      if (refs.reply) webkit_script_message_reply_unref(refs.reply);
      if (refs.context) g_object_unref(refs.context);
    });
  }
  void send(const std::string& envelope) {
    if (!reply) return;
    JSCValue* v = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
};

class GtkBackendImpl;

class AppWindowImpl : public GtkAppWindow {
 public:
  AppWindowImpl(GtkBackendImpl* backend, const WindowConfig& config) : backend_(backend), config_(config) {}
  ~AppWindowImpl() override {
    if (last_press_) gdk_event_free(last_press_);
    if (message_context_) g_object_unref(message_context_);
  }

  std::string label() const override { return config_.label; }
  Status show() override {
    if (!window_) return err("the window is gone");
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
    return {};
  }
  GtkWindow* gtk_window() const override { return window_; }
  WebKitWebView* webview() const override { return view_; }
  bool is_maximized() const override { return window_ && gtk_window_is_maximized(window_); }

  void toggle_maximize(std::function<void()> done) override {
    if (!window_) {
      done();
      return;
    }
    bool was = is_maximized();
    if (was) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    auto* w = new MaximizeWaiter{this, was, std::move(done), 0};
    waiters_.push_back(w);
    w->timer = g_timeout_add(500, on_waiter_timeout, w);
  }

  void minimize() override {
    if (window_) gtk_window_iconify(window_);
  }
  void close() override {
    if (window_) gtk_window_close(window_);
  }
  void set_title(const std::string& title) override {
    if (window_) gtk_window_set_title(window_, title.c_str());
  }

  Status start_dragging() override {
    if (!window_) return err("the window is gone");
    if (!last_press_) return err("no mouse button press to start dragging from");
    if (!press_held_) return err(std::string(kReleasedBeforeDrag));
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button.button),
                               static_cast<gint>(last_press_->button.x_root),
                               static_cast<gint>(last_press_->button.y_root), last_press_->button.time);
    return {};
  }
  Status start_resize_dragging(GdkWindowEdge edge) override {
    if (!window_) return err("the window is gone");
    if (!last_press_) return err("no mouse button press to start resizing from");
    if (!press_held_) return err(std::string(kReleasedBeforeDrag));
    gtk_window_begin_resize_drag(window_, edge, static_cast<gint>(last_press_->button.button),
                                 static_cast<gint>(last_press_->button.x_root),
                                 static_cast<gint>(last_press_->button.y_root), last_press_->button.time);
    return {};
  }

  // Builds the GTK window and its webview (not shown yet).
  void create(WebKitWebContext* context);
  // Asks the webview for the window's page, then shows the window when its record says visible:
  // the page's load starts before the window's first drawing is set up.
  void load();
  void destroy() {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }
  bool alive() const { return window_ != nullptr; }
  WebKitUserContentManager* content_manager() const { return ucm_; }
  const WindowConfig& config() const { return config_; }

  // The highest request sequence number read from the current document.
  int64_t max_seq = 0;

  // Whether the view shows a document of the app origin. Asked at every request and every event
  // delivery: the answer is kept for the URI it was found for, which is compared each time (the
  // page's History API calls change the URI without a load).
  bool shows_app_origin() {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!uri) return false;
    if (checked_uri_ != uri) {
      checked_uri_ = uri;
      checked_is_app_ = is_app_origin(uri);
    }
    return checked_is_app_;
  }

  // The JavaScript context WebKit hands the messages in. Its wrapper lives only as long as someone
  // holds it; held here, it is not made afresh for every message.
  void keep_message_context(JSCContext* context) {
    if (context == message_context_) return;
    if (message_context_) g_object_unref(message_context_);
    message_context_ = JSC_CONTEXT(g_object_ref(context));
  }

  // A link of the app document that is being followed in this window (see the bridge script).
  void mark_navigation(std::string uri) {
    const gint64 now = g_get_monotonic_time();
    std::erase_if(marks_, [&](const NavigationMark& m) { return m.until < now; });
    if (marks_.size() >= kMaxMarks) marks_.erase(marks_.begin());
    marks_.push_back({std::move(uri), now + kMarkLifetimeUs});
  }

 private:
  struct MaximizeWaiter {
    AppWindowImpl* window;
    bool was;
    std::function<void()> done;
    guint timer;
  };
  static gboolean on_waiter_timeout(gpointer p) {
    auto* w = static_cast<MaximizeWaiter*>(p);
    w->timer = 0;
    w->window->finish_waiter(w);
    return G_SOURCE_REMOVE;
  }
  void finish_waiter(MaximizeWaiter* w) {
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
      if (*it == w) {
        waiters_.erase(it);
        break;
      }
    }
    if (w->timer) g_source_remove(w->timer);
    auto done = std::move(w->done);
    delete w;
    if (done) done();
  }
  void on_state_changed() {
    bool now = is_maximized();
    std::vector<MaximizeWaiter*> ready;
    for (auto* w : waiters_) {
      if (w->was != now) ready.push_back(w);
    }
    for (auto* w : ready) finish_waiter(w);
  }
  void finish_all_waiters() {
    while (!waiters_.empty()) finish_waiter(waiters_.front());
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
    if (e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) static_cast<AppWindowImpl*>(self)->on_state_changed();
    return FALSE;
  }
  static gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer p) {
    auto* self = static_cast<AppWindowImpl*>(p);
    if (e->type == GDK_BUTTON_PRESS) {
      if (self->last_press_) gdk_event_free(self->last_press_);
      self->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
      self->press_held_ = true;
    }
    return FALSE;
  }
  // A move or resize asked for once the press's button is up would give the window manager a
  // drag no release ends: the window would follow the pointer and take the next clicks. The page
  // asks on a mouse move, which reaches it late on a busy machine, so the release is kept.
  static gboolean on_button_release(GtkWidget*, GdkEventButton* e, gpointer p) {
    auto* self = static_cast<AppWindowImpl*>(p);
    if (self->last_press_ && e->button == self->last_press_->button.button) self->press_held_ = false;
    return FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer p);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  enum class Verdict { Use, Refuse, ToSystem, IfFrame };
  Verdict judge_navigation(WebKitNavigationAction* action, const std::string& uri);
  bool take_mark(const std::string& uri);
  static void decide_if_frame(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& uri);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  void open_external(const std::string& uri);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);

  GtkBackendImpl* backend_;
  WindowConfig config_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  GdkEvent* last_press_ = nullptr;
  bool press_held_ = false;
  std::vector<MaximizeWaiter*> waiters_;

  struct NavigationMark {
    std::string uri;
    gint64 until;  // monotonic microseconds
  };
  static constexpr std::size_t kMaxMarks = 16;
  static constexpr gint64 kMarkLifetimeUs = 1'000'000;
  std::vector<NavigationMark> marks_;
  std::string own_load_;  // the URI load() asked for, until its navigation comes
  std::string checked_uri_;
  bool checked_is_app_ = false;
  JSCContext* message_context_ = nullptr;
};

class GtkBackendImpl : public Backend {
 public:
  explicit GtkBackendImpl(GtkBackendOptions options) : options_(std::move(options)) {
    speech::SpeechOptions speech_options;
#ifdef TAVRIN_TEST_AUTOMATION
    speech_options.test_source = options_.speech_test_source;
#endif
    speech_ = std::make_shared<speech::SpeechService>(std::move(speech_options));
  }
  ~GtkBackendImpl() override {
    std::lock_guard lk(queue_mutex_);
    if (drain_source_) g_source_destroy(drain_source_);
    drain_source_ = nullptr;
  }

  void post(std::function<void()> fn) override { enqueue(std::move(fn), kPostPriority); }

  // A reply of a main-thread command mostly comes while its request is being handled: with nothing
  // posted waiting before it, it goes to the page at once instead of a main-loop turn later. Else
  // it waits its turn in the queue, which it lifts to input's priority: a reply does not wait
  // behind the window's drawing, and everything posted before it goes first, as always.
  void post_reply(std::function<void()> fn) override {
    if (g_main_context_is_owner(g_main_context_default()) && draining_ == 0) {
      std::unique_lock lk(queue_mutex_);
      if (queue_.empty()) {
        lk.unlock();
        fn();
        return;
      }
    }
    enqueue(std::move(fn), kReplyPriority);
  }

  // One script call per window carries the batches; they count as handed over once every window's
  // call has finished (the page's listeners have run), failed, or was never made. The batches'
  // text is the JSON array of their payloads (the default framing), which goes to the web view as
  // it stands: its bytes become the call's string argument, neither copied nor checked again
  // (every payload is UTF-8 JSON of our own writing). Batches that waited together are joined.
  void deliver_events(const std::string& name, std::vector<EventBatch> batches,
                      std::function<void()> delivered) override {
    struct Pending {
      int calls = 1;  // one for this function until every call is made
      std::function<void()> delivered;
      void done() {
        if (--calls == 0 && delivered) delivered();
      }
    };
    auto* pending = new Pending{1, std::move(delivered)};
    auto finish = [](GObject* source, GAsyncResult* res, gpointer p) {
      JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
      if (v) g_object_unref(v);
      auto* pend = static_cast<Pending*>(p);
      pend->done();
      if (pend->calls == 0) delete pend;
    };
    EventBatch all;
    for (EventBatch& batch : batches) all.append(std::move(batch));
    if (!all.empty() && g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) {
      GVariant* payloads = g_variant_ref_sink(payloads_variant(all.take_text()));
      for (auto& w : windows_) {
        if (!w->alive() || !w->shows_app_origin()) continue;
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "name", g_variant_new_string(name.c_str()));
        g_variant_builder_add(&b, "{sv}", "payloads", payloads);
        g_variant_builder_add(&b, "{sv}", "seq", g_variant_new_int64(w->max_seq));
        ++pending->calls;
        // The call takes a reference of its own and leaves a floating one to the caller: sunk and
        // released here, or every batch would stay in memory for good.
        GVariant* args = g_variant_ref_sink(g_variant_builder_end(&b));
        webkit_web_view_call_async_javascript_function(w->webview(), kDeliverEventsBody, -1, args, kBridgeWorld,
                                                       nullptr, nullptr, finish, pending);
        g_variant_unref(args);
      }
      g_variant_unref(payloads);
    }
    pending->done();
    if (pending->calls == 0) delete pending;
  }

  int run(AppCore& core) override;

  void exit(int code) override {
    exit_code_ = code;
    exit_requested_ = true;
    if (loop_) g_main_loop_quit(loop_);
  }

  Window* window(std::string_view label) override {
    for (auto& w : windows_) {
      if (w->alive() && w->label() == label) return w.get();
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<Plugin>> core_plugins() override {
    auto plugins = make_core_plugins();
    plugins.push_back(speech::make_speech_plugin(speech_));
    return plugins;
  }

  // Called by a window whose GTK window was destroyed.
  void window_closed() {
    for (auto& w : windows_) {
      if (w->alive()) return;
    }
    if (!exit_requested_) exit(0);
  }

  AppCore* core() const { return core_; }
  const std::string& key() const { return key_; }
  const GtkBackendOptions& options() const { return options_; }
  // Whether the webviews draw on the CPU: on a computer without a GPU (decided once, at start).
  bool draws_on_cpu() const { return draws_on_cpu_; }
  speech::SpeechService& speech() { return *speech_; }
  const Scope* opener_scope() const { return core_ ? core_->context().capability.scope("opener") : nullptr; }

  void probe(AppWindowImpl* w);

#ifdef TAVRIN_TEST_AUTOMATION
  // Test builds only: the web context allows automation and hands the driver the window "main".
  bool automation = false;
  bool handed_to_driver = false;
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer p);
#endif

 private:
  // Posted functions: below input and redraw, so that a flood of events from a task cannot freeze
  // the window. Replies: with input. Replies cannot hold the window up that way: each answers a
  // request of the page, and the page's requests come through sources that a drain always ready at
  // a higher priority would keep from running.
  static constexpr int kPostPriority = G_PRIORITY_DEFAULT_IDLE;
  static constexpr int kReplyPriority = G_PRIORITY_DEFAULT;

  // One drain source at a time runs every function queued; its priority is the highest asked for.
  void enqueue(std::function<void()> fn, int priority) {
    std::lock_guard lk(queue_mutex_);
    queue_.push_back(std::move(fn));
    if (!drain_source_) {
      drain_source_ = g_idle_source_new();
      g_source_set_priority(drain_source_, priority);
      g_source_set_callback(drain_source_, on_drain, this, nullptr);
      g_source_attach(drain_source_, nullptr);
      g_source_unref(drain_source_);  // the main context holds it until it is done
    } else if (priority < g_source_get_priority(drain_source_)) {
      g_source_set_priority(drain_source_, priority);
    }
  }

  static gboolean on_drain(gpointer p) {
    auto* self = static_cast<GtkBackendImpl*>(p);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lk(self->queue_mutex_);
      batch.swap(self->queue_);
      self->drain_source_ = nullptr;  // this one ends; the next post makes another
    }
    // Functions posted while this batch runs go to the next batch, after this one (replies too: the
    // rest of this batch was posted before them).
    ++self->draining_;
    for (auto& fn : batch) fn();
    --self->draining_;
    return G_SOURCE_REMOVE;
  }
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer p);
  static void finish_scheme_request(WebKitURISchemeRequest* request, Result<Asset> asset);
  WebKitWebContext* make_context();

  GtkBackendOptions options_;
  bool draws_on_cpu_ = false;
  std::shared_ptr<speech::SpeechService> speech_;
  AppCore* core_ = nullptr;
  std::string key_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool exit_requested_ = false;
  std::vector<std::unique_ptr<AppWindowImpl>> windows_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  GSource* drain_source_ = nullptr;  // under queue_mutex_
  int draining_ = 0;                 // drains running (nested in a loop of their own), main thread only
};

// ---- the "app" scheme ----

std::string fallback_mime(const std::string& path, const std::string& given) {
  auto ends = [&](const char* s) {
    std::string_view suffix(s);
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // Module scripts refuse to run without a JavaScript type.
  if ((ends(".js") || ends(".mjs")) && given.find("javascript") == std::string::npos) return "text/javascript";
  if (given.empty()) return "application/octet-stream";
  return given;
}

// An asset is looked up, and decompressed, on the runtime's CPU pool while its request waits: a
// large script would otherwise hold up the main thread, and with it the page's replies and input,
// for as long as its decompression takes. The request is finished on the main thread.
void GtkBackendImpl::on_scheme_request(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<GtkBackendImpl*>(p);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_origin(uri)) {
    finish_scheme_request(request, err(std::string("no such host: ") + (uri ? uri : "")));
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "/";
  std::shared_ptr<const Assets> assets = self->core_->context().assets;
  if (!assets) {
    finish_scheme_request(request, err("asset not found: " + path));
    return;
  }
  // Held until finished; let go on the main thread even when the program ends first.
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                               [](WebKitURISchemeRequest* r) { release_on_main([r] { g_object_unref(r); }); });
  boost::asio::post(AppHandle(self->core_).cpu_executor(), [self, held, assets, path = std::move(path)] {
    auto asset = std::make_shared<Result<Asset>>(assets->resolve(path));
    // The page waits for it as for a reply: same priority.
    self->enqueue([held, asset] { finish_scheme_request(held.get(), std::move(*asset)); }, kReplyPriority);
  });
}

void GtkBackendImpl::finish_scheme_request(WebKitURISchemeRequest* request, Result<Asset> asset) {
  if (!asset) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  // The response streams the asset's own bytes: they move into the stream, no copy.
  const gint64 size = static_cast<gint64>(asset->bytes.size());
  auto* bytes_owner = new std::vector<unsigned char>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      bytes_owner->data(), bytes_owner->size(), [](gpointer v) { delete static_cast<std::vector<unsigned char>*>(v); },
      bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, fallback_mime(asset->path, asset->mime_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!asset->csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", asset->csp.c_str());
  // The files are the program's own and do not change while it runs: WebKit may keep them in its
  // memory cache. Only the page document is asked for afresh at every load.
  if (asset->mime_type.rfind("text/html", 0) == 0) soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebContext* GtkBackendImpl::make_context() {
  WebKitWebsiteDataManager* manager = nullptr;
  AppHandle app(core_);
  auto dir = app.app_data_dir();
  std::string failure;
  if (dir) {
    auto data = *dir / "webview" / "data";
    auto cache = *dir / "webview" / "cache";
    if (auto ok = create_private_dir(*dir); !ok) {
      failure = "create app data dir: " + ok.error();
    } else if (auto ok1 = create_private_dir(data); !ok1) {
      failure = "create webview data dir: " + ok1.error();
    } else if (auto ok2 = create_private_dir(cache); !ok2) {
      failure = "create webview cache dir: " + ok2.error();
    } else {
      manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                cache.c_str(), nullptr);
    }
  } else {
    failure = "resolve app data dir: " + dir.error();
  }
  if (!manager) {
    // The page still runs; what it stores lasts until the program ends. Data already on disk is
    // left as it is.
    std::fprintf(stderr, "webview data is not kept this time: %s\n", failure.c_str());
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
#ifdef TAVRIN_TEST_AUTOMATION
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
#endif
  // WebKit's default, the browser's cache model: its memory cache keeps what the page has loaded,
  // so a preloaded script, style sheet or font can be used where the document asks for it.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  return context;
}

int GtkBackendImpl::run(AppCore& core) {
  core_ = &core;
  if (!gtk_init_check(nullptr, nullptr)) {
    // Fatal on the main thread at start-up, as every such failure: exit code 101.
    std::fprintf(stderr, "failed to initialise GTK: no display\n");
    return 101;
  }
  key_ = random_key_hex();
  draws_on_cpu_ = !gpu_rendering_available();
  WebKitWebContext* context = make_context();
  for (const auto& config : core.context().config.windows) {
    if (!config.create) continue;
    auto w = std::make_unique<AppWindowImpl>(this, config);
    w->create(context);
    windows_.push_back(std::move(w));
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  // A logout (SIGHUP, SIGTERM) or Ctrl+C ends the program as closing its window does: the loop
  // ends, the windows go, then the state objects (which stop the children), and the exit code is 0.
  std::vector<guint> signal_sources;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    signal_sources.push_back(g_unix_signal_add(
        sig,
        [](gpointer p) -> gboolean {
          auto* self = static_cast<GtkBackendImpl*>(p);
          if (!self->exit_requested_) self->exit(0);
          return G_SOURCE_CONTINUE;
        },
        this));
  }
  // The loop is ready once it runs this: the pages are asked to load, then setup runs. Nothing of
  // a page reaches the program before this returns (its loads and requests are handled on this
  // thread), so setup still comes before all of them; only the web processes start sooner.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer p) -> gboolean {
        auto* self = static_cast<GtkBackendImpl*>(p);
        for (auto& w : self->windows_) {
          if (w->alive()) w->load();
        }
        self->core_->run_setup();
        if (self->windows_.empty() && !self->exit_requested_) self->exit(0);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!exit_requested_) g_main_loop_run(loop_);
  for (guint source : signal_sources) g_source_remove(source);
  for (auto& w : windows_) w->destroy();
  // Let WebKit finish the teardown of the views it has started.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  g_object_unref(context);
  return exit_code_;
}

#ifdef TAVRIN_TEST_AUTOMATION
void GtkBackendImpl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
  auto* self = static_cast<GtkBackendImpl*>(p);
  self->handed_to_driver = false;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_get_prgname() ? g_get_prgname() : "tavrin");
  webkit_application_info_set_version(info, WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

// The driver's browsing context is the window "main" (its view was made controlled by automation);
// the program has no other window to offer, so a second request gets none.
WebKitWebView* GtkBackendImpl::on_create_web_view(WebKitAutomationSession*, gpointer p) {
  auto* self = static_cast<GtkBackendImpl*>(p);
  auto* w = dynamic_cast<AppWindowImpl*>(self->window("main"));
  if (!w || self->handed_to_driver) return nullptr;
  self->handed_to_driver = true;
  return w->webview();
}
#endif

void GtkBackendImpl::probe(AppWindowImpl* w) {
  if (options_.probe_script.empty() || !options_.on_probe) return;
  struct Ctx {
    GtkBackendImpl* self;
    std::string label;
  };
  webkit_web_view_call_async_javascript_function(
      w->webview(), options_.probe_script.c_str(), -1, nullptr,
      options_.probe_in_bridge_world ? kBridgeWorld : nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer p) {
        auto* ctx = static_cast<Ctx*>(p);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        std::string out;
        if (!v) {
          out = std::string("error: ") + (error ? error->message : "unknown");
          if (error) g_error_free(error);
        } else {
          char* json = jsc_value_to_json(v, 0);
          out = json ? json : "undefined";
          g_free(json);
          g_object_unref(v);
        }
        ctx->self->options_.on_probe(ctx->label, out);
        delete ctx;
      },
      new Ctx{this, w->label()});
}

// ---- windows ----

void AppWindowImpl::create(WebKitWebContext* context) {
  ucm_ = webkit_user_content_manager_new();
  // The bridge: handler and relay in an isolated world, the page's globals in the main world, both
  // for the top-level document of the app origin only.
  const char* allow[] = {"app://main/*", nullptr};
  std::string relay = isolated_world_script(backend_->key());
  WebKitUserScript* isolated =
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  std::string shim = main_world_script();
  WebKitUserScript* main = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  std::string recognition = speech_recognition_script();
  WebKitUserScript* recognizer = webkit_user_script_new(recognition.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm_, isolated);
  webkit_user_content_manager_add_script(ucm_, main);
  webkit_user_content_manager_add_script(ucm_, recognizer);
  webkit_user_script_unref(isolated);
  webkit_user_script_unref(main);
  webkit_user_script_unref(recognizer);
  g_signal_connect(ucm_, "script-message-with-reply-received::tavrin", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm_, kMessageHandler, kBridgeWorld);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !config_.javascript_disabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page never opens the microphone or a camera: speech recognition is the program's own.
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, config_.devtools.value_or(false));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, backend_->options().console_to_stdout);
  if (config_.user_agent) webkit_settings_set_user_agent(settings, config_.user_agent->c_str());
  // Without a GPU, WebKit's GL path runs on a software rasteriser (Mesa's llvmpipe): its shader
  // compilation and compositing took most of two cores here while the page started, and the
  // process tree about 120 MiB more, where drawing on the CPU needs neither.
  if (backend_->draws_on_cpu()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  GObject* view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm_,
                                        "settings", settings,
#ifdef TAVRIN_TEST_AUTOMATION
                                        "is-controlled-by-automation", backend_->automation ? TRUE : FALSE,
#endif
                                        nullptr));
  view_ = WEBKIT_WEB_VIEW(view);
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
#ifdef TAVRIN_TEST_AUTOMATION
  // The driver closes the window it drives ("close window", end of the session).
  if (backend_->automation) {
    g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](AppWindowImpl* self) { self->close(); }), this);
  }
#endif

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config_.title.c_str());
  gtk_window_set_default_size(window_, static_cast<gint>(config_.width), static_cast<gint>(config_.height));
  GdkGeometry hints{};
  int mask = 0;
  if (config_.min_width || config_.min_height) {
    hints.min_width = static_cast<gint>(config_.min_width.value_or(0));
    hints.min_height = static_cast<gint>(config_.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config_.max_width || config_.max_height) {
    hints.max_width = static_cast<gint>(config_.max_width.value_or(G_MAXINT16));
    hints.max_height = static_cast<gint>(config_.max_height.value_or(G_MAXINT16));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window_, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window_, config_.resizable);
  gtk_window_set_decorated(window_, config_.decorations);
  gtk_window_set_deletable(window_, config_.closable);
  gtk_window_set_skip_taskbar_hint(window_, config_.skip_taskbar);
  gtk_window_set_keep_above(window_, config_.always_on_top);
  gtk_window_set_keep_below(window_, config_.always_on_bottom);
  gtk_window_set_accept_focus(window_, config_.focusable);
  gtk_window_set_focus_on_map(window_, config_.focus);
  if (config_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (config_.x && config_.y) gtk_window_move(window_, static_cast<gint>(*config_.x), static_cast<gint>(*config_.y));
  if (config_.maximized) gtk_window_maximize(window_);
  if (config_.fullscreen) gtk_window_fullscreen(window_);
  const Icon& icon = backend_->core()->context().default_window_icon;
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == size_t(icon.width) * icon.height * 4) {
    GBytes* b = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(b, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(b);
  }
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  apply_launch_background(window_, view_);
  answer_file_chooser_requests(view_);
}

void AppWindowImpl::load() {
  std::string url = config_.url;
  if (url.rfind("app://", 0) != 0) {
    while (!url.empty() && url.front() == '/') url.erase(0, 1);
    url = "app://main/" + url;
  }
  own_load_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (config_.visible) gtk_widget_show_all(GTK_WIDGET(window_));
}

void AppWindowImpl::on_destroy(GtkWidget*, gpointer p) {
  auto* self = static_cast<AppWindowImpl*>(p);
  self->finish_all_waiters();
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->ucm_) {
    g_object_unref(self->ucm_);
    self->ucm_ = nullptr;
  }
  self->backend_->window_closed();
}

// Navigation actions. WebKitGTK tells neither which frame a navigation is for nor which frame
// started it, so the action stage decides what it can tell apart:
// - app-origin URIs: only the program's own load, a reload of the current document, a move back
//   or forward in history, or a link of the app document that the bridge script marked as
//   followed (see mark_navigation) pass. Anything else (location set by a frame of another
//   origin, with or without a click, or by the page's own script) is refused, whichever frame it
//   is for: the app's pages are never shown in frames. WebKitGTK carries out a navigation within
//   the current document (a new fragment only) whatever the answer, so for those the sandbox that
//   the page gives foreign frames is what holds (web/src/platform/frameSandbox.ts).
// - about: URIs (about:srcdoc aside, which only frames have) are refused: the main frame must not
//   go blank, and a frame refused one keeps its document.
// - blob: and data: URIs pass: they ask nothing of a server (the page's downloads are such links).
// - a marked link of the app document to anywhere else goes to the system at once: that is the
//   only way a click of the member hands a place to the system from the window itself.
// - a redirect passes: only a frame's navigation to another origin is ever started, so only a
//   frame's is redirected.
// - any other navigation to another origin is a frame's first load of the address the app
//   document gave it, or it is refused before its request: the window's main frame never leaves
//   the app, so a navigation of the window that a frame started (with a click in it or without)
//   or that nothing the member clicked started is nothing to follow and nothing to hand to the
//   system. Which it is, the app document tells (decide_if_frame). The response stage stays as
//   the last guard of the main frame.
bool AppWindowImpl::take_mark(const std::string& uri) {
  const gint64 now = g_get_monotonic_time();
  for (auto it = marks_.begin(); it != marks_.end(); ++it) {
    if (it->until >= now && it->uri == uri) {
      marks_.erase(it);
      return true;
    }
  }
  return false;
}

AppWindowImpl::Verdict AppWindowImpl::judge_navigation(WebKitNavigationAction* action, const std::string& uri) {
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  const bool marked = type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && take_mark(uri);
  if (is_app_origin(uri.c_str())) {
    if (!own_load_.empty() && uri == own_load_) {
      own_load_.clear();
      return Verdict::Use;
    }
    const char* current = webkit_web_view_get_uri(view_);
    if (type == WEBKIT_NAVIGATION_TYPE_RELOAD && current && uri == current) return Verdict::Use;
    if (type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || marked) return Verdict::Use;
    return Verdict::Refuse;
  }
  if (g_str_has_prefix(uri.c_str(), "about:")) return uri == "about:srcdoc" ? Verdict::Use : Verdict::Refuse;
  // Addresses made in the page (blob:, data:) ask nothing of any server: a file the page saves
  // (its downloads are such links), or what a frame shows. A main-frame one stops at its response.
  if (g_ascii_strncasecmp(uri.c_str(), "blob:", 5) == 0 || g_ascii_strncasecmp(uri.c_str(), "data:", 5) == 0) {
    return Verdict::Use;
  }
  if (marked) return Verdict::ToSystem;
  if (webkit_navigation_action_is_redirect(action)) return Verdict::Use;
  return Verdict::IfFrame;
}

// Asks the app document, in the bridge's world (page scripts cannot change what it sees there),
// whether one of its frames is to show exactly `uri`: the element is in the document before its
// load asks for a decision, so the answer is never early. Used only then; refused otherwise.
void AppWindowImpl::decide_if_frame(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& uri) {
  static constexpr const char* kIsFrameLoad =
      "for (const f of document.querySelectorAll('iframe, frame')) { if (f.src === uri) return true; } return false;";
  struct Pending {
    WebKitPolicyDecision* decision;
    std::string uri;
  };
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&b, "{sv}", "uri", g_variant_new_string(uri.c_str()));
  GVariant* args = g_variant_ref_sink(g_variant_builder_end(&b));
  webkit_web_view_call_async_javascript_function(
      view, kIsFrameLoad, -1, args, kBridgeWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer p) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        const bool frame_load = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
        if (v) g_object_unref(v);
        if (frame_load) {
          webkit_policy_decision_use(pending->decision);
        } else {
          std::fprintf(stderr, "navigation: refused %s\n", pending->uri.c_str());
          webkit_policy_decision_ignore(pending->decision);
        }
        g_object_unref(pending->decision);
      },
      new Pending{WEBKIT_POLICY_DECISION(g_object_ref(decision)), uri});
  g_variant_unref(args);
}

// The main frame stays on the app origin; links and new windows to other places go to the system
// under the opener's scope, never to a webview.
gboolean AppWindowImpl::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer p) {
  auto* self = static_cast<AppWindowImpl*>(p);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    switch (self->judge_navigation(action, uri)) {
      case Verdict::Use:
        return FALSE;
      case Verdict::Refuse:
        // Named for whoever looks into a misbehaving page (an about:blank refused for a new frame
        // is not worth a line).
        if (is_app_origin(uri.c_str())) std::fprintf(stderr, "navigation: refused %s\n", uri.c_str());
        webkit_policy_decision_ignore(decision);
        return TRUE;
      case Verdict::ToSystem:
        webkit_policy_decision_ignore(decision);
        self->open_external(uri);
        return TRUE;
      case Verdict::IfFrame:
        decide_if_frame(view, decision, uri);
        return TRUE;
    }
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && *uri) self->open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The main frame never leaves the app origin (frames may show other origins), and what it was
    // sent to is not handed on: a place the member chose never gets this far.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (is_app_origin(uri)) return FALSE;
    std::fprintf(stderr, "navigation: refused %s\n", uri ? uri : "");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// window.open() arrives here without a policy decision: the URL goes to the system, and no second
// webview is ever made.
GtkWidget* AppWindowImpl::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  auto* self = static_cast<AppWindowImpl*>(p);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && *uri && g_strcmp0(uri, "about:blank") != 0) self->open_external(uri);
  return nullptr;
}

void AppWindowImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  auto* self = static_cast<AppWindowImpl*>(p);
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->max_seq = 0;  // a new document numbers its requests from 1 again
    self->marks_.clear();  // marks name links of the document that was left
    self->backend_->speech().abort_all();  // the microphone is the document's that was left
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (is_app_origin(uri)) self->backend_->probe(self);
  }
}

// load-failed is about the main frame only. A main-frame navigation away from the app origin that
// failed (refused here, or no such host) shows no error page, and its URL goes nowhere: the places
// the member chose went to the system before they were loaded.
gboolean AppWindowImpl::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
  return is_app_origin(failing_uri) ? FALSE : TRUE;
}

void AppWindowImpl::open_external(const std::string& uri) {
  if (auto ok = open_url_in_scope(backend_->opener_scope(), uri); !ok) {
    std::fprintf(stderr, "navigation: %s\n", ok.error().c_str());
  }
}

// WebKitGTK 2.50 hands the with-reply signal the message as a JSCValue (not a
// WebKitJavascriptResult, whatever the 4.1 API does for the plain signal).
gboolean AppWindowImpl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer p) {
  auto* self = static_cast<AppWindowImpl*>(p);
  AppCore* core = self->backend_->core();
  auto handle = std::make_shared<ReplyHandle>();
  handle->reply = webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(value);
  handle->context = JSC_CONTEXT(g_object_ref(context));
  self->keep_message_context(context);
  Responder responder = core->make_responder([handle](std::string envelope) { handle->send(envelope); });

  if (!jsc_value_is_string(value)) {
    responder.reject("invalid bridge message: expected JSON text");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  // Written by JSON.stringify: a string cut inside a surrogate pair has a lone surrogate escape,
  // read as the U+FFFD that TextEncoder would make of it (the invoke key is plain hex either way).
  constexpr json::ReadOptions kFromScript{.replace_lone_surrogates = true};
  auto parsed = json::parse(raw ? std::string_view(raw) : std::string_view(), kFromScript);
  g_free(raw);
  if (!parsed) {
    responder.reject("invalid bridge message: not JSON");
    return TRUE;
  }
  json::Value message = std::move(*parsed);
  if (!message.is_object() || !message.contains("key") || !message["key"].is_string() ||
      !equal_constant_time(message["key"].get<std::string>(), self->backend_->key())) {
    responder.reject("invalid invoke key");
    return TRUE;
  }
  if (self->label() != "main") {
    responder.reject("requests are accepted from the webview \"main\" only");
    return TRUE;
  }
  if (!self->shows_app_origin()) {
    responder.reject("requests are accepted from the app origin only");
    return TRUE;
  }
  if (message.contains("nav") && message["nav"].is_string()) {
    self->mark_navigation(message["nav"].get<std::string>());
    responder.resolve(nullptr);
    return TRUE;
  }
  if (!message.contains("cmd") || !message["cmd"].is_string() || !message.contains("seq") ||
      !message["seq"].is_number_integer()) {
    responder.reject("invalid bridge message: expected {key, seq, cmd, args}");
    return TRUE;
  }
  int64_t seq = message["seq"].get<int64_t>();
  if (seq > self->max_seq) self->max_seq = seq;
  InvokeRequest request;
  request.command = message["cmd"].get<std::string>();
  if (message.contains("args") && message["args"].is_string()) {
    auto args = json::parse(message["args"].get<std::string>(), kFromScript);
    if (!args) {
      responder.reject("invalid args for command " + request.command + ": not JSON");
      return TRUE;
    }
    request.args = std::move(*args);
  }
  request.caller = Capability::Caller{self->label(), self->label(), true};
  core->handle(std::move(request), std::move(responder));
  return TRUE;
}

}  // namespace

// ---- shared helpers ----

bool is_app_origin(const char* uri) {
  if (!uri) return false;
  GUri* u = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!u) return false;
  const char* scheme = g_uri_get_scheme(u);
  const char* host = g_uri_get_host(u);
  bool ok = scheme && host && g_ascii_strcasecmp(scheme, kAppScheme) == 0 && g_strcmp0(host, kAppHost) == 0 &&
            g_uri_get_port(u) == -1 && g_uri_get_userinfo(u) == nullptr;
  g_uri_unref(u);
  return ok;
}

Result<GtkAppWindow*> target_window(AppHandle& app, const PluginCall& call) {
  std::string label = call.caller.window_label;
  if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string()) {
    label = call.args["label"].get<std::string>();
  }
  auto* w = dynamic_cast<GtkAppWindow*>(app.window(label));
  if (!w) return err("window not found: " + label);
  return w;
}

std::unique_ptr<Backend> make_backend() { return make_backend(GtkBackendOptions{}); }
std::unique_ptr<Backend> make_backend(GtkBackendOptions options) {
  return std::make_unique<GtkBackendImpl>(std::move(options));
}

#ifdef TAVRIN_TEST_AUTOMATION
std::unique_ptr<Backend> make_automation_backend(GtkBackendOptions options) {
  auto backend = std::make_unique<GtkBackendImpl>(std::move(options));
  backend->automation = true;
  return backend;
}
#endif

}  // namespace tavrin::fw::gtk
