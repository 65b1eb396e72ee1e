// The WebSocket client on Boost.Beast. Kept in this one translation unit: Beast with TLS is slow
// to compile, and nothing else needs to see it.
#include "kavel_ws/ws_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/append.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/async/async_mutex.hpp"
#include "base/async/oneshot.hpp"
#include "base/async/select.hpp"
#include "base/common/os_error.hpp"
#include "base/url/url.hpp"
#include "kavel_ws/frame_writer.hpp"
#include "lib/tenant/test_network.hpp"

namespace tavrin::kavel_ws {

// Shared by the gathering reader and its owner. Both run on the connection's executor; the lock
// keeps it sound for any other arrangement.
struct GatheredFrames::State {
  std::mutex mu;
  MakeFrameBatch make;
  std::unique_ptr<FrameBatch> batch;  // frames read since the last take
  std::size_t frames = 0;             // in it
  std::optional<WsIncoming> end;
  bool owner_gone = false;
  async::detail::Watchers watchers;          // the owner's select
  std::shared_ptr<async::Signal> reader;     // the reader, waiting for a take
  bool waiting() const { return batch || end; }
};

GatheredFrames::~GatheredFrames() {
  std::shared_ptr<async::Signal> reader;
  {
    std::lock_guard lk(st_->mu);
    st_->owner_gone = true;
    st_->batch.reset();
    reader = std::move(st_->reader);
  }
  if (reader) reader->fire();
}

GatheredFrames::Taken GatheredFrames::take() {
  Taken taken;
  std::shared_ptr<async::Signal> reader;
  {
    std::lock_guard lk(st_->mu);
    taken.frames = std::move(st_->batch);
    st_->frames = 0;
    taken.end = std::move(st_->end);
    st_->end.reset();
    reader = std::move(st_->reader);
  }
  if (reader) reader->fire();
  return taken;
}

std::size_t GatheredFrames::waiting_frames() const {
  std::lock_guard lk(st_->mu);
  return st_->frames;
}

async::Readiness GatheredFrames::Source::poll() const {
  std::lock_guard lk(st_->mu);
  return st_->waiting() ? async::Readiness::ready : async::Readiness::pending;
}

void GatheredFrames::Source::watch(const std::shared_ptr<async::Signal>& sig, const boost::asio::any_io_executor&) const {
  {
    std::lock_guard lk(st_->mu);
    if (!st_->waiting()) {
      st_->watchers.add(sig);
      return;
    }
  }
  sig->fire();
}

void GatheredFrames::Source::unwatch(const std::shared_ptr<async::Signal>& sig) const {
  std::lock_guard lk(st_->mu);
  st_->watchers.remove(sig);
}

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::asio::awaitable;

constexpr auto use_tuple = net::as_tuple(net::use_awaitable);

// How long the closing handshake may take once our close frame is out.
constexpr std::chrono::seconds kClosingHandshakeLimit{5};

struct Target {
  bool tls = false;
  std::string host;         // for resolving, SNI and verification: no square brackets
  std::string host_header;  // host as in the URL, with ":port" when it is not the default
  std::string port;
  std::string path;  // path and query
};

// The socket connects to the host and port of the URL as our parser reads it (the reading the
// URL check judged), and asks for its parsed path and query: no other parser sees the text.
Result<Target> target_of(const std::string& text) {
  auto parsed = url::parse(text);
  if (!parsed) return err(parsed.error());
  const url::Url& u = *parsed;
  Target t;
  if (u.scheme() == "wss") {
    t.tls = true;
  } else if (u.scheme() != "ws") {
    return err("unsupported URL scheme: " + u.scheme());
  }
  if (u.host().empty()) return err("URL has no host");
  t.host = u.host();
  if (t.host.size() >= 2 && t.host.front() == '[' && t.host.back() == ']') t.host = t.host.substr(1, t.host.size() - 2);
  t.host_header = u.host_with_port();
  t.port = std::to_string(u.port() ? *u.port() : (t.tls ? 443 : 80));
  t.path = u.pathname();
  if (t.path.empty()) t.path = "/";
  t.path += u.search();
  return t;
}

bool is_ip_address(const std::string& host) {
  boost::system::error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

Result<std::shared_ptr<net::ssl::context>> make_tls_context() {
  auto ctx = std::make_shared<net::ssl::context>(net::ssl::context::tls_client);
  boost::system::error_code ec;
  const tenant::TestNetwork* test = tenant::test_network();
  if (test && test->ws_ca_file) {
    ctx->load_verify_file(*test->ws_ca_file, ec);
  } else {
    ctx->set_default_verify_paths(ec);
  }
  if (ec) return err("trust store: " + ec.message());
  ctx->set_verify_mode(net::ssl::verify_peer);
  return ctx;
}

// The description of a failure, with the causes a user can act on named plainly.
std::string describe(const boost::system::error_code& ec) {
  if (ec == websocket::error::bad_frame_payload) return "invalid UTF-8 in a text frame";
  if (ec.category() == boost::system::system_category()) {
    if (auto text = os_error::descriptor_exhaustion(ec.value())) return *text;
  }
  return ec.message();
}

// A TLS failure, with the certificate check's own reason when that is what failed.
std::string tls_failure(SSL* ssl, const boost::system::error_code& ec, const std::string& host) {
  const long verify = SSL_get_verify_result(ssl);
  if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    return "certificate verify failed (host-name check failed: the server's certificate is not valid for " + host + ")";
  }
  if (verify != X509_V_OK) return std::string("certificate verify failed (") + X509_verify_cert_error_string(verify) + ")";
  return describe(ec);
}

// Ends an opening that runs past its deadline, or whose token is cancelled, by closing its socket
// (and cancelling a resolve in progress): the pending step then fails at once. Runs on the
// opening's strand, so it never touches the socket while another step of the opening does.
struct OpeningWatch {
  enum class End { none, timed_out, cancelled };
  tcp::resolver* resolver = nullptr;
  tcp::socket* socket = nullptr;
  End end = End::none;
};

awaitable<void> watch_opening(std::shared_ptr<OpeningWatch> w, async::Future<bool> done,
                              async::Clock::time_point deadline, async::CancellationToken token) {
  // The opening's own end is looked at first: once it is there, nothing of it is touched.
  const std::size_t which = co_await async::select(async::StartPicker::fixed(0), async::on_ready(done),
                                                   async::on_deadline(deadline), async::on_cancel(token));
  if (which == 0) co_return;
  w->end = which == 1 ? OpeningWatch::End::timed_out : OpeningWatch::End::cancelled;
  if (w->resolver) w->resolver->cancel();
  boost::system::error_code ignored;
  if (w->socket) w->socket->close(ignored);
}

// The transport under the WebSocket stream. It lets one write at a time through, each written
// whole: the stream's own control frames (pongs, the close frame: each one write of one buffer)
// and our batches of text frames take turns here, first come first served, so no frame is ever cut
// into by another. Reads pass straight through.
template <class Next>
class WriteGate {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;
  using WriteResult = std::pair<boost::system::error_code, std::size_t>;

  template <class... Args>
  explicit WriteGate(Args&&... args) : next_(std::forward<Args>(args)...), state_(std::make_shared<State>(&next_)) {}
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;
  ~WriteGate() { state_->next = nullptr; }

  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }
  executor_type get_executor() { return next_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  // Writes all of `buffers` in its turn; reported as one write of their whole size.
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return net::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [state = state_, ex = get_executor()](auto handler, const Buffers& b) {
          auto handler_ex = net::get_associated_executor(handler, ex);
          net::co_spawn(ex, write_whole(state, b),
                        [handler = std::move(handler), handler_ex](std::exception_ptr failed, WriteResult r) mutable {
                          if (failed) r = {net::error::operation_aborted, 0};
                          net::dispatch(handler_ex, net::append(std::move(handler), r.first, r.second));
                        });
        },
        token, buffers);
  }

  // The same, as an awaitable: for our own batches.
  template <class Buffers>
  awaitable<WriteResult> write(Buffers buffers) {
    return write_whole(state_, std::move(buffers));
  }

 private:
  struct State {
    explicit State(Next* n) : next(n) {}
    async::AsyncMutex<> turn;
    Next* next;  // null once the gate is gone
  };

  template <class Buffers>
  static awaitable<WriteResult> write_whole(std::shared_ptr<State> state, Buffers buffers) {
    auto turn = co_await state->turn.lock();
    if (!state->next) co_return WriteResult{net::error::operation_aborted, 0};
    auto [ec, n] = co_await net::async_write(*state->next, buffers, use_tuple);
    co_return WriteResult{ec, n};
  }

  Next next_;
  std::shared_ptr<State> state_;
};

// The closing handshake's end is the transport's own.
template <class Next>
void teardown(beast::role_type role, WriteGate<Next>& gate, boost::system::error_code& ec) {
  using beast::websocket::teardown;
  teardown(role, gate.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, WriteGate<Next>& gate, Handler&& handler) {
  using beast::websocket::async_teardown;
  async_teardown(role, gate.next_layer(), std::forward<Handler>(handler));
}

// The executor of the gathering reader's completions: the stream's, except that a completion
// handed to it while another of the reader's completions runs on this thread runs at once, up to a
// depth, instead of being posted. Beast posts the completion of every read whose message was
// already in its buffer (a read that had to wait for the socket completes at once anyway); for
// small messages that is most of them, and each post costs a turn of the loop, a look at the
// sockets included. Running it at once is what Beast does itself after a wait, so the stream
// sees nothing new; the depth bounds the nesting when many messages are buffered.
class ReadCompletions {
 public:
  explicit ReadCompletions(net::any_io_executor inner) : inner_(std::move(inner)) {}

  net::execution_context& query(net::execution::context_t) const noexcept {
    return net::query(inner_, net::execution::context);
  }
  static constexpr net::execution::blocking_t query(net::execution::blocking_t) noexcept {
    return net::execution::blocking.possibly;
  }
  ReadCompletions require(net::execution::blocking_t::never_t) const { return *this; }
  ReadCompletions require(net::execution::blocking_t::possibly_t) const { return *this; }
  ReadCompletions prefer(net::execution::outstanding_work_t::tracked_t t) const {
    return ReadCompletions(net::prefer(inner_, t));
  }
  ReadCompletions prefer(net::execution::outstanding_work_t::untracked_t t) const {
    return ReadCompletions(net::prefer(inner_, t));
  }
  ReadCompletions prefer(net::execution::relationship_t::fork_t) const { return *this; }
  ReadCompletions prefer(net::execution::relationship_t::continuation_t) const { return *this; }
  template <class Allocator>
  ReadCompletions prefer(net::execution::allocator_t<Allocator>) const {
    return *this;
  }

  template <class F>
  void execute(F&& f) const {
    if (depth_ > 0 && depth_ < kMaxDepth) {
      ++depth_;
      std::forward<F>(f)();
      --depth_;
      return;
    }
    // The outermost completion (or one too deep) goes through the loop as usual and counts as
    // the reader's own from there.
    net::post(inner_, [f = std::forward<F>(f)]() mutable {
      ++depth_;
      std::move(f)();
      --depth_;
    });
  }

  friend bool operator==(const ReadCompletions& a, const ReadCompletions& b) noexcept { return a.inner_ == b.inner_; }
  friend bool operator!=(const ReadCompletions& a, const ReadCompletions& b) noexcept { return !(a == b); }

 private:
  static constexpr int kMaxDepth = 32;
  static thread_local int depth_;
  net::any_io_executor inner_;
};

thread_local int ReadCompletions::depth_ = 0;

// No permessage-deflate: the stream is built without it, so it is never offered and every frame
// we write ourselves (no extension bits) is right for the connection.
template <class Stream>
using WsStream = websocket::stream<WriteGate<Stream>, false>;

template <class Stream>
class Connection final : public WsConnection, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(const net::any_io_executor& ex, std::shared_ptr<net::ssl::context> ctx)
    requires(!std::is_same_v<Stream, tcp::socket>)
      : ctx_(std::move(ctx)), ws_(ex, *ctx_) {}
  explicit Connection(const net::any_io_executor& ex)
    requires std::is_same_v<Stream, tcp::socket>
      : ws_(ex) {}

  WsStream<Stream>& ws() { return ws_; }

  async::Receiver<WsIncoming> start_reader(std::size_t capacity, FrameShape shape) override {
    auto [tx, rx] = async::channel<WsIncoming>(capacity);
    net::co_spawn(ws_.get_executor(), read_loop(this->shared_from_this(), std::move(tx), std::move(shape)),
                  net::detached);
    return std::move(rx);
  }

  std::shared_ptr<GatheredFrames> start_gathering(MakeFrameBatch make) override {
    auto st = std::make_shared<GatheredFrames::State>();
    st->make = std::move(make);
    // Started on the connection's executor, as every read of the stream.
    net::dispatch(ws_.get_executor(), [g = std::make_shared<Gatherer>(this->shared_from_this(), st)] { g->next(); });
    return std::make_shared<GatheredFrames>(std::move(st));
  }

  awaitable<Status> send_texts(std::span<const std::string> texts) override {
    // Once a close frame has gone out (or is going out), or the stream has failed, nothing more
    // may follow it: the reader's last item reports how the connection ended.
    if (!ws_.is_open() || texts.empty()) co_return Status{};
    std::string wire;
    if (auto encoded = append_client_text_frames(wire, texts); !encoded) co_return encoded;
    auto self = this->shared_from_this();
    auto [ec, n] = co_await ws_.next_layer().write(net::buffer(wire));
    if (ec) co_return err(describe(ec));
    co_return Status{};
  }

  awaitable<void> close() override {
    const websocket::close_reason reason(websocket::close_code::normal);
    auto result = co_await ws_.async_close(reason, use_tuple);
    (void)result;
  }

  void drop() override {
    boost::system::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

 private:
  // What a read ended with, or nothing for a message (its bytes are in `buffer`).
  std::optional<WsIncoming> read_end(const boost::system::error_code& ec) {
    if (ec == websocket::error::closed) return WsIncoming{WsIncoming::Kind::closed, {}};
    if (ec) return WsIncoming{WsIncoming::Kind::failed, describe(ec)};
    return std::nullopt;
  }

  // As read_loop, each message written into the owner's batch straight from the read buffer. While
  // the batch is full the reader waits for the owner's take (no read is outstanding then), so the
  // owner holds the server back by taking no more. Plain completion handlers rather than a
  // coroutine: a message costs its read and nothing more, which is most of the reader's work when
  // messages are small.
  class Gatherer : public std::enable_shared_from_this<Gatherer> {
   public:
    Gatherer(std::shared_ptr<Connection> conn, std::shared_ptr<GatheredFrames::State> st)
        : conn_(std::move(conn)), st_(std::move(st)) {}

    // Reads the next message once the batch has room.
    void next() {
      std::shared_ptr<async::Signal> sig;
      {
        std::lock_guard lk(st_->mu);
        if (st_->owner_gone) return;
        if (st_->batch && st_->batch->full()) {
          sig = async::Signal::make();
          st_->reader = sig;
        }
      }
      if (sig) {
        sig->async_wait(net::bind_executor(conn_->ws_.get_executor(),
                                           [self = this->shared_from_this()](boost::system::error_code) { self->next(); }));
        return;
      }
      buffer_.consume(buffer_.size());
      if (buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
      conn_->ws_.async_read(buffer_, net::bind_executor(ReadCompletions(conn_->ws_.get_executor()),
                                                        [self = this->shared_from_this()](boost::system::error_code ec,
                                                                                          std::size_t) { self->read(ec); }));
    }

   private:
    static constexpr std::size_t kKeptBuffer = 64 * 1024;

    void read(const boost::system::error_code& ec) {
      std::vector<std::shared_ptr<async::Signal>> woken;
      std::optional<WsIncoming> end = conn_->read_end(ec);
      {
        std::lock_guard lk(st_->mu);
        if (st_->owner_gone) return;
        if (end) {
          st_->end = std::move(end);
        } else {
          if (!st_->batch) st_->batch = st_->make();
          const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.size());
          st_->batch->add(bytes, conn_->ws_.got_text());
          ++st_->frames;
        }
        woken = st_->watchers.take();
      }
      async::detail::fire_all(woken);
      if (!ec) next();
    }

    std::shared_ptr<Connection> conn_;
    std::shared_ptr<GatheredFrames::State> st_;
    beast::flat_buffer buffer_;
  };

  // Keeps exactly one read outstanding (a pending Beast read must never be cancelled) and hands
  // each message to the queue, waiting for room there. Messages are read into one buffer, kept
  // from one to the next (a small frame costs no allocation of a read's size), and the queued
  // item is made from it once.
  static awaitable<void> read_loop(std::shared_ptr<Connection> self, async::Sender<WsIncoming> tx, FrameShape shape) {
    // What the buffer may keep between messages; one beyond it is given back after its read.
    constexpr std::size_t kKeptBuffer = 64 * 1024;
    beast::flat_buffer buffer;
    // Named values only in the co_await operands below: temporaries there are miscompiled by
    // some compilers (destroyed twice).
    for (;;) {
      buffer.consume(buffer.size());
      if (buffer.capacity() > kKeptBuffer) buffer.shrink_to_fit();
      auto result = co_await self->ws_.async_read(buffer, use_tuple);
      const boost::system::error_code ec = std::get<0>(result);
      WsIncoming item;
      bool last = true;
      if (auto end = self->read_end(ec)) {
        item = std::move(*end);
      } else {
        item.kind = self->ws_.got_text() ? WsIncoming::Kind::text : WsIncoming::Kind::binary;
        const std::string_view bytes(static_cast<const char*>(buffer.data().data()), buffer.size());
        item.data = shape ? shape(bytes) : std::string(bytes);
        last = false;
      }
      const bool queued = co_await tx.send(std::move(item));
      if (!queued || last) co_return;
    }
  }

  std::shared_ptr<net::ssl::context> ctx_;  // before ws_: the stream refers to it
  WsStream<Stream> ws_;
};

// The WebSocket opening handshake, on a connected (and, for wss, TLS-secured) stream.
template <class Stream>
awaitable<Status> handshake(WsStream<Stream>& ws, const Target& t) {
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) { req.erase(http::field::user_agent); }));
  auto result = co_await ws.async_handshake(t.host_header, t.path, use_tuple);
  const boost::system::error_code ec = std::get<0>(result);
  if (ec) co_return err(describe(ec));
  // From now on the time limit only bounds the closing handshake (no idle limit, no keep-alive).
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = kClosingHandshakeLimit;
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  ws.set_option(limits);
  co_return Status{};
}

}  // namespace

std::chrono::milliseconds& open_limit() {
  static std::chrono::milliseconds limit{30000};
  return limit;
}

namespace {

// Tries the addresses in turn, as a connect over the whole range would, but keeps the reason when
// no socket could be made at all (the range connect reports that as a cancellation), and stops
// once the watch has closed the socket.
awaitable<boost::system::error_code> connect_any(tcp::socket& socket, const tcp::resolver::results_type& endpoints) {
  boost::system::error_code last = net::error::host_not_found;
  for (const auto& entry : endpoints) {
    boost::system::error_code ec;
    socket.close(ec);
    socket.open(entry.endpoint().protocol(), ec);
    if (ec) {
      last = ec;
      continue;
    }
    auto connected = co_await socket.async_connect(entry.endpoint(), use_tuple);
    last = std::get<0>(connected);
    if (!last) co_return last;
    if (!socket.is_open()) co_return net::error::operation_aborted;
  }
  co_return last;
}

awaitable<Result<std::shared_ptr<WsConnection>>> open_steps(const Target& t, OpeningWatch& w) {
  auto ex = co_await net::this_coro::executor;

  tcp::resolver resolver(ex);
  w.resolver = &resolver;
  // A test program's route for the host: connect to its loopback port; TLS and the handshake
  // below still use the URL's host.
  std::string connect_host = t.host;
  std::string connect_port = t.port;
  if (const auto route = tenant::test_route(t.host)) {
    connect_host = std::string(tenant::kTestRouteAddress);
    connect_port = std::to_string(*route);
  }
  auto resolved = co_await resolver.async_resolve(connect_host, connect_port, use_tuple);
  w.resolver = nullptr;
  // A resolve that had already finished when the watch ended it does not count.
  if (w.end != OpeningWatch::End::none) co_return err("ended");
  if (std::get<0>(resolved)) co_return err(describe(std::get<0>(resolved)));
  const tcp::resolver::results_type endpoints = std::get<1>(resolved);

  if (!t.tls) {
    auto conn = std::make_shared<Connection<tcp::socket>>(ex);
    w.socket = &beast::get_lowest_layer(conn->ws());
    const boost::system::error_code connected = co_await connect_any(beast::get_lowest_layer(conn->ws()), endpoints);
    if (connected) co_return err(describe(connected));
    Status shaken = co_await handshake(conn->ws(), t);
    if (!shaken) co_return std::move(shaken).take_error();
    w.socket = nullptr;
    co_return std::shared_ptr<WsConnection>(conn);
  }

  auto ctx = make_tls_context();
  if (!ctx) co_return std::move(ctx).take_error();
  using TlsStream = beast::ssl_stream<tcp::socket>;
  auto conn = std::make_shared<Connection<TlsStream>>(ex, *ctx);
  w.socket = &beast::get_lowest_layer(conn->ws());
  const boost::system::error_code connected = co_await connect_any(beast::get_lowest_layer(conn->ws()), endpoints);
  if (connected) co_return err(describe(connected));
  TlsStream& tls = conn->ws().next_layer().next_layer();
  SSL* ssl = tls.native_handle();
  // Server name indication carries names only, never addresses.
  const bool ip = is_ip_address(t.host);
  if (!ip && !SSL_set_tlsext_host_name(ssl, t.host.c_str())) co_return err("TLS: could not set the server name");
  // The certificate must name the host; OpenSSL's own check, so that a mismatch is reported as one.
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  const int named = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, t.host.c_str())
                       : X509_VERIFY_PARAM_set1_host(param, t.host.c_str(), t.host.size());
  if (named != 1) co_return err("TLS: could not set the host name to check");
  tls.set_verify_mode(net::ssl::verify_peer);
  auto secured = co_await tls.async_handshake(net::ssl::stream_base::client, use_tuple);
  if (std::get<0>(secured)) co_return err(tls_failure(ssl, std::get<0>(secured), t.host));
  Status shaken = co_await handshake(conn->ws(), t);
  if (!shaken) co_return std::move(shaken).take_error();
  w.socket = nullptr;
  co_return std::shared_ptr<WsConnection>(conn);
}

}  // namespace

awaitable<Result<std::shared_ptr<WsConnection>>> ws_open(std::string url, OpenOptions options) {
  auto target = target_of(url);
  if (!target) co_return std::move(target).take_error();
  auto ex = co_await net::this_coro::executor;

  auto watch = std::make_shared<OpeningWatch>();
  auto [finished, done] = async::oneshot<bool>();
  net::co_spawn(ex,
                watch_opening(watch, std::move(done), options.deadline,
                              options.token ? *options.token : async::CancellationToken()),
                net::detached);
  Result<std::shared_ptr<WsConnection>> opened = err("");
  try {
    opened = co_await open_steps(*target, *watch);
  } catch (const boost::system::system_error& e) {
    // Parts of the client made on first use (the resolver's thread, say) throw when the program
    // is out of resources.
    opened = err(describe(e.code()));
  } catch (const std::exception& e) {
    opened = err(e.what());
  }
  finished.set_value(true);  // from here on the watch leaves the (gone) socket alone
  if (watch->end == OpeningWatch::End::timed_out) co_return err("timed out");
  if (watch->end == OpeningWatch::End::cancelled) co_return err("cancelled");
  co_return opened;
}

}  // namespace tavrin::kavel_ws
