#include "host_http/curl_engine.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <cerrno>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/common/os_error.hpp"
#include "base/url/url.hpp"
#include "host_http/curl_url.hpp"
#include "lib/tenant/test_network.hpp"

namespace tavrin::host_http {
namespace {

std::string lower(std::string_view s) {
  std::string o(s);
  for (char& c : o)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return o;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

constexpr long kReceiveBufferBytes = 128 * 1024;

struct Transfer {
  CurlEngine::TransferId id = 0;
  CURL* easy = nullptr;
  CurlUrl target;  // what curl connects to, checked against our reading of spec.url
  curl_slist* headers = nullptr;
  RequestSpec spec;
  std::shared_ptr<TransferSink> sink;
  char errbuf[CURL_ERROR_SIZE] = {0};
  // Parsing of the current header block.
  ResponseHead block;
  bool head_seen = false;
  bool paused = false;
  int socket_errno = 0;  // why the last socket could not be made, if it could not
};

}  // namespace

// A socket curl asked us to watch, in the loop's reactor. The descriptor stays curl's: it is
// released, never closed, when curl is done with it.
struct Watch {
  explicit Watch(const boost::asio::any_io_executor& ex) : descriptor(ex) {}
  boost::asio::posix::stream_descriptor descriptor;
  std::uint64_t serial = 0;  // tells this watch from a later one on a reused descriptor number
  int wanted = 0;            // CURL_POLL_IN / CURL_POLL_OUT bits
  bool reading = false;      // a wait for readability is armed
  bool writing = false;
};

struct CurlEngine::Impl {
  // Everything below is touched only by handlers run through `ex` (one at a time: a strand or a
  // one-thread loop), and by shutdown once nothing runs there any more.
  boost::asio::any_io_executor ex;
  // Without a runtime to run on (tools and unit tests), the engine has a loop and thread of its own.
  std::unique_ptr<boost::asio::io_context> own_loop;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> own_work;
  std::thread own_thread;
  std::once_flag loop_chosen, first_use;
  std::atomic<bool> stopping{false};
  CURLM* multi = nullptr;
  std::unique_ptr<boost::asio::steady_timer> timer;
  bool timer_armed = false;  // a wait on `timer` is pending
  std::map<curl_socket_t, std::unique_ptr<Watch>> watches;
  std::uint64_t next_serial = 1;
  std::map<TransferId, std::unique_ptr<Transfer>> transfers;
  std::atomic<TransferId> next_id{1};
  // A test program's host routes as curl "connect to" entries; made on first use.
  curl_slist* connect_to = nullptr;
  bool connect_to_made = false;

  // Work from other threads, and from inside curl's callbacks (where curl must not be re-entered),
  // runs as a handler of its own.
  template <class F>
  void post(F&& fn) {
    boost::asio::post(ex, std::forward<F>(fn));
  }

  // ---- curl's view of sockets and time, mapped onto the loop ----

  static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
    auto* self = static_cast<Impl*>(user);
    if (what == CURL_POLL_REMOVE) {
      self->unwatch(fd);
      return 0;
    }
    auto it = self->watches.find(fd);
    if (it == self->watches.end()) {
      auto w = std::make_unique<Watch>(self->ex);
      boost::system::error_code ec;
      w->descriptor.assign(fd, ec);
      if (ec) return -1;  // curl fails the transfer
      w->serial = self->next_serial++;
      it = self->watches.emplace(fd, std::move(w)).first;
    }
    it->second->wanted = what == CURL_POLL_INOUT ? (CURL_POLL_IN | CURL_POLL_OUT) : what;
    self->arm(fd, *it->second);
    return 0;
  }

  void unwatch(curl_socket_t fd) {
    auto it = watches.find(fd);
    if (it == watches.end()) return;
    boost::system::error_code ec;
    it->second->descriptor.cancel(ec);
    (void)it->second->descriptor.release();
    watches.erase(it);
  }

  void arm(curl_socket_t fd, Watch& w) {
    if ((w.wanted & CURL_POLL_IN) && !w.reading) {
      w.reading = true;
      w.descriptor.async_wait(boost::asio::posix::descriptor_base::wait_read,
                              [this, fd, serial = w.serial](const boost::system::error_code& ec) {
                                ready(fd, serial, CURL_CSELECT_IN, ec);
                              });
    }
    if ((w.wanted & CURL_POLL_OUT) && !w.writing) {
      w.writing = true;
      w.descriptor.async_wait(boost::asio::posix::descriptor_base::wait_write,
                              [this, fd, serial = w.serial](const boost::system::error_code& ec) {
                                ready(fd, serial, CURL_CSELECT_OUT, ec);
                              });
    }
  }

  Watch* find(curl_socket_t fd, std::uint64_t serial) {
    auto it = watches.find(fd);
    return it != watches.end() && it->second->serial == serial ? it->second.get() : nullptr;
  }

  void ready(curl_socket_t fd, std::uint64_t serial, int direction, const boost::system::error_code& ec) {
    Watch* w = find(fd, serial);
    if (!w) return;  // curl has let go of this socket
    (direction == CURL_CSELECT_IN ? w->reading : w->writing) = false;
    if (ec == boost::asio::error::operation_aborted) return;
    int running = 0;
    curl_multi_socket_action(multi, fd, ec ? CURL_CSELECT_ERR : direction, &running);
    collect_finished();
    if ((w = find(fd, serial))) arm(fd, *w);
  }

  static int on_timer(CURLM*, long timeout_ms, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (!self->timer) return 0;  // taken apart at exit
    if (timeout_ms < 0) {
      if (self->timer_armed) self->timer->cancel();
      self->timer_armed = false;
      return 0;
    }
    if (timeout_ms == 0) {
      // "As soon as possible": a turn of the loop, without touching the timer. One that is still
      // armed may fire as well, which curl takes as a look with nothing due.
      self->post([self] { self->timed_out(); });
      return 0;
    }
    // A stream's transfer sets the same far deadline over and over: a timer already armed within a
    // millisecond of it stays as it is.
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    if (self->timer_armed) {
      const auto apart = at > self->timer->expiry() ? at - self->timer->expiry() : self->timer->expiry() - at;
      if (apart < std::chrono::milliseconds(1)) return 0;
    }
    self->timer->expires_at(at);
    self->timer_armed = true;
    self->timer->async_wait([self](const boost::system::error_code& ec) {
      if (ec) return;  // moved or stopped
      self->timer_armed = false;
      self->timed_out();
    });
    return 0;
  }

  void timed_out() {
    if (!multi) return;
    int running = 0;
    curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collect_finished();
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg == CURLMSG_DONE) finish(m->easy_handle, m->data.result);
    }
  }

  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response block (an informational one, a redirect's, or the final one).
      t->block = ResponseHead{};
      auto sp = line.find(' ');
      if (sp != std::string_view::npos) t->block.status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
      return size * n;
    }
    std::string_view trimmed = trim_ows(line);
    if (trimmed.empty()) {
      if (t->block.status >= 200 && !t->head_seen) {
        t->head_seen = true;
        t->sink->on_head(t->block);
      }
      return size * n;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name = lower(trim_ows(line.substr(0, colon)));
      std::string value(trim_ows(line.substr(colon + 1)));
      if (name == "content-type" && !t->block.content_type) t->block.content_type = value;
      if (name == "location" && !t->block.location) t->block.location = value;
    }
    return size * n;
  }

  // Makes the transfer's sockets (as curl would, and not inherited by child processes), keeping the
  // reason when none can be made: curl itself reports that only as "Couldn't connect to server".
  static curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    t->socket_errno = fd < 0 ? errno : 0;
    return fd < 0 ? CURL_SOCKET_BAD : fd;
  }

  static size_t on_write(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->head_seen) {
      // HTTP/0.9 or a server that sent no blank line: treat what we have as the head.
      t->head_seen = true;
      t->sink->on_head(t->block);
    }
    if (!t->sink->on_data(std::string_view(data, size * n))) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    return size * n;
  }

  void add(std::unique_ptr<Transfer> t) {
    const RequestSpec& s = t->spec;
    // curl gets our serialisation of the URL as a URL handle, and only once its own reading of it
    // has the scheme, host, port, path and query ours has.
    auto judged = url::parse(s.url);
    auto target = judged ? curl_url_for(*judged) : Result<CurlUrl>(err("invalid URL: " + judged.error()));
    if (!target) {
      t->sink->on_done(target.error());
      return;
    }
    t->target = std::move(*target);
    CURL* e = curl_easy_init();
    if (!e) {
      t->sink->on_done(std::string("failed to create a transfer"));
      return;
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_CURLU, t->target.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed, and checked, by the caller
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::on_open_socket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A receive buffer of 128 KiB instead of curl's 16 KiB: a fast body (an event stream) is read
    // in a quarter as many calls, each followed by curl's own look at the socket.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    if (const tenant::TestNetwork* test = tenant::test_network()) use_test_network(e, *test);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));

    bool has_content_type = false;
    for (const auto& [name, value] : s.headers) {
      if (lower(name) == "content-type") has_content_type = true;
      // curl writes "Name;" for a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t->headers = curl_slist_append(t->headers, line.c_str());
    }
    // curl would otherwise add headers the caller did not ask for.
    t->headers = curl_slist_append(t->headers, "Expect:");
    if (s.body && !has_content_type) t->headers = curl_slist_append(t->headers, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (s.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (s.method == "GET" && !s.body) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str());
    }
    if (s.body) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body->data());
    }
    curl_multi_add_handle(multi, e);
    transfers.emplace(t->id, std::move(t));
  }

  // Routed hosts are connected to on their loopback port, whatever port the URL names; curl keeps
  // the URL's host for the Host header, the server name and the certificate check.
  void use_test_network(CURL* e, const tenant::TestNetwork& test) {
    if (test.http_ca_file) curl_easy_setopt(e, CURLOPT_CAINFO, test.http_ca_file->c_str());
    if (!connect_to_made) {
      connect_to_made = true;
      for (const auto& [host, port] : test.routes) {
        const std::string entry = host + "::" + std::string(tenant::kTestRouteAddress) + ":" + std::to_string(port);
        connect_to = curl_slist_append(connect_to, entry.c_str());
      }
    }
    if (connect_to) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connect_to);
  }

  void remove(TransferId id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    Transfer* t = it->second.get();
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headers);
    transfers.erase(it);
  }

  void finish(CURL* easy, CURLcode code) {
    for (auto& [id, t] : transfers) {
      if (t->easy != easy) continue;
      std::optional<std::string> error;
      if (code != CURLE_OK) {
        std::string text = curl_easy_strerror(code);
        if (auto exhausted = os_error::descriptor_exhaustion(t->socket_errno)) {
          text += ": " + *exhausted;
        } else if (t->errbuf[0]) {
          text += std::string(": ") + t->errbuf;
        }
        error = text;
      }
      auto sink = t->sink;
      TransferId tid = id;
      remove(tid);
      sink->on_done(std::move(error));
      return;
    }
  }

};

namespace {
std::atomic<CurlEngine*> g_started{nullptr};
}

CurlEngine& CurlEngine::instance() {
  static CurlEngine engine;
  g_started.store(&engine);
  return engine;
}

void CurlEngine::shutdown_instance() {
  if (CurlEngine* e = g_started.load()) e->shutdown();
}

// libcurl is first touched by the first transfer (loop()), not here: the engine is made at start.
CurlEngine::CurlEngine() : impl_(std::make_unique<Impl>()) {}

CurlEngine::~CurlEngine() { shutdown(); }

void CurlEngine::run_on(boost::asio::any_io_executor ex) {
  std::call_once(impl_->loop_chosen, [&] { impl_->ex = std::move(ex); });
}

CurlEngine::Impl& CurlEngine::loop() {
  std::call_once(impl_->loop_chosen, [this] {
    impl_->own_loop = std::make_unique<boost::asio::io_context>(1);
    impl_->ex = impl_->own_loop->get_executor();
    impl_->own_work.emplace(impl_->own_loop->get_executor());
    impl_->own_thread = std::thread([loop = impl_->own_loop.get()] { loop->run(); });
  });
  std::call_once(impl_->first_use, [this] {
    impl_->timer = std::make_unique<boost::asio::steady_timer>(impl_->ex);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    curl_multi_setopt(impl_->multi, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket);
    curl_multi_setopt(impl_->multi, CURLMOPT_SOCKETDATA, impl_.get());
    curl_multi_setopt(impl_->multi, CURLMOPT_TIMERFUNCTION, &Impl::on_timer);
    curl_multi_setopt(impl_->multi, CURLMOPT_TIMERDATA, impl_.get());
  });
  return *impl_;
}

void CurlEngine::shutdown() {
  if (impl_->stopping.exchange(true)) return;
  // Nothing runs on the loop any more: a runtime's has stopped before this is called, our own is
  // stopped here. What is left is taken apart on this thread.
  if (impl_->own_loop) {
    impl_->own_work.reset();
    impl_->own_loop->stop();
    if (impl_->own_thread.joinable()) impl_->own_thread.join();
  }
  while (!impl_->transfers.empty()) impl_->remove(impl_->transfers.begin()->first);
  while (!impl_->watches.empty()) impl_->unwatch(impl_->watches.begin()->first);
  impl_->timer.reset();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);  // none when no transfer ever started
  impl_->multi = nullptr;
  if (impl_->connect_to) curl_slist_free_all(impl_->connect_to);
  impl_->connect_to = nullptr;
}

CurlEngine::TransferId CurlEngine::start(RequestSpec spec, std::shared_ptr<TransferSink> sink) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->next_id.fetch_add(1);
  t->spec = std::move(spec);
  t->sink = std::move(sink);
  TransferId id = t->id;
  if (impl_->stopping.load()) return id;  // at exit: nothing starts any more
  Impl& impl = loop();
  impl.post([impl = &impl, t = std::move(t)]() mutable { impl->add(std::move(t)); });
  return id;
}

void CurlEngine::cancel(TransferId id) {
  if (impl_->stopping.load()) return;
  loop().post([impl = impl_.get(), id] { impl->remove(id); });
}

void CurlEngine::resume(TransferId id) {
  if (impl_->stopping.load()) return;
  loop().post([impl = impl_.get(), id] {
    auto it = impl->transfers.find(id);
    if (it == impl->transfers.end() || !it->second->paused) return;
    it->second->paused = false;
    curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
    impl->collect_finished();
  });
}

}  // namespace tavrin::host_http
