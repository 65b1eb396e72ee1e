// The WebSocket client on Boost.Beast. Kept in this one translation unit: Beast with TLS is slow
// to compile, and nothing else needs to see it.
#include "kavel_ws/ws_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <tuple>
#include <mutex>
#include <utility>

#include "base/url/url.hpp"

namespace tavrin::kavel_ws {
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

std::mutex g_trust_mu;
std::optional<std::filesystem::path> g_trust_file;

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
  std::optional<std::filesystem::path> trust;
  {
    std::lock_guard lk(g_trust_mu);
    trust = g_trust_file;
  }
  if (trust) {
    ctx->load_verify_file(trust->string(), ec);
  } else {
    ctx->set_default_verify_paths(ec);
  }
  if (ec) return err("trust store: " + ec.message());
  ctx->set_verify_mode(net::ssl::verify_peer);
  return ctx;
}

// A TLS failure, with the certificate check's own reason when that is what failed.
std::string tls_failure(SSL* ssl, const boost::system::error_code& ec) {
  std::string text = ec.message();
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
  return text;
}

template <class Stream>
class Connection final : public WsConnection, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(const net::any_io_executor& ex, std::shared_ptr<net::ssl::context> ctx)
    requires(!std::is_same_v<Stream, tcp::socket>)
      : ctx_(std::move(ctx)), ws_(ex, *ctx_) {}
  explicit Connection(const net::any_io_executor& ex)
    requires std::is_same_v<Stream, tcp::socket>
      : ws_(ex) {}

  websocket::stream<Stream>& ws() { return ws_; }

  async::Receiver<WsIncoming> start_reader(std::size_t capacity) override {
    auto [tx, rx] = async::channel<WsIncoming>(capacity);
    net::co_spawn(ws_.get_executor(), read_loop(this->shared_from_this(), std::move(tx)), net::detached);
    return std::move(rx);
  }

  awaitable<Status> send_text(std::string text) override {
    ws_.text(true);
    auto result = co_await ws_.async_write(net::buffer(text), use_tuple);
    const boost::system::error_code ec = std::get<0>(result);
    if (ec) co_return err(ec.message());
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
  // Keeps exactly one read outstanding (a pending Beast read must never be cancelled) and hands
  // each message to the queue, waiting for room there.
  static awaitable<void> read_loop(std::shared_ptr<Connection> self, async::Sender<WsIncoming> tx) {
    // Named values only in the co_await operands below: temporaries there are miscompiled by
    // some compilers (destroyed twice).
    for (;;) {
      beast::flat_buffer buffer;
      auto result = co_await self->ws_.async_read(buffer, use_tuple);
      const boost::system::error_code ec = std::get<0>(result);
      WsIncoming item;
      bool last = true;
      if (ec == websocket::error::closed) {
        item.kind = WsIncoming::Kind::closed;
      } else if (ec) {
        item.kind = WsIncoming::Kind::failed;
        item.data = ec.message();
      } else {
        item.kind = self->ws_.got_text() ? WsIncoming::Kind::text : WsIncoming::Kind::binary;
        item.data = beast::buffers_to_string(buffer.data());
        last = false;
      }
      const bool queued = co_await tx.send(std::move(item));
      if (!queued || last) co_return;
    }
  }

  std::shared_ptr<net::ssl::context> ctx_;  // before ws_: the stream refers to it
  websocket::stream<Stream> ws_;
};

// The WebSocket opening handshake, on a connected (and, for wss, TLS-secured) stream.
template <class Stream>
awaitable<Status> handshake(websocket::stream<Stream>& ws, const Target& t) {
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) { req.erase(http::field::user_agent); }));
  auto result = co_await ws.async_handshake(t.host_header, t.path, use_tuple);
  const boost::system::error_code ec = std::get<0>(result);
  if (ec) co_return err(ec.message());
  // From now on the time limit only bounds the closing handshake (no idle limit, no keep-alive).
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = kClosingHandshakeLimit;
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  ws.set_option(limits);
  co_return Status{};
}

}  // namespace

void set_ws_trust_file(std::optional<std::filesystem::path> file) {
  std::lock_guard lk(g_trust_mu);
  g_trust_file = std::move(file);
}

awaitable<Result<std::shared_ptr<WsConnection>>> ws_open(std::string url) {
  auto target = target_of(url);
  if (!target) co_return std::move(target).take_error();
  const Target& t = *target;
  auto ex = co_await net::this_coro::executor;

  tcp::resolver resolver(ex);
  auto resolved = co_await resolver.async_resolve(t.host, t.port, use_tuple);
  if (std::get<0>(resolved)) co_return err(std::get<0>(resolved).message());
  const tcp::resolver::results_type endpoints = std::get<1>(resolved);

  if (!t.tls) {
    auto conn = std::make_shared<Connection<tcp::socket>>(ex);
    auto connected = co_await net::async_connect(beast::get_lowest_layer(conn->ws()), endpoints, use_tuple);
    if (std::get<0>(connected)) co_return err(std::get<0>(connected).message());
    Status shaken = co_await handshake(conn->ws(), t);
    if (!shaken) co_return std::move(shaken).take_error();
    co_return std::shared_ptr<WsConnection>(conn);
  }

  auto ctx = make_tls_context();
  if (!ctx) co_return std::move(ctx).take_error();
  using TlsStream = beast::ssl_stream<tcp::socket>;
  auto conn = std::make_shared<Connection<TlsStream>>(ex, *ctx);
  auto connected = co_await net::async_connect(beast::get_lowest_layer(conn->ws()), endpoints, use_tuple);
  if (std::get<0>(connected)) co_return err(std::get<0>(connected).message());
  TlsStream& tls = conn->ws().next_layer();
  // Server name indication carries names only, never addresses.
  if (!is_ip_address(t.host) && !SSL_set_tlsext_host_name(tls.native_handle(), t.host.c_str())) {
    co_return err("TLS: could not set the server name");
  }
  tls.set_verify_mode(net::ssl::verify_peer);
  tls.set_verify_callback(net::ssl::host_name_verification(t.host));
  auto secured = co_await tls.async_handshake(net::ssl::stream_base::client, use_tuple);
  if (std::get<0>(secured)) co_return err(tls_failure(tls.native_handle(), std::get<0>(secured)));
  Status shaken = co_await handshake(conn->ws(), t);
  if (!shaken) co_return std::move(shaken).take_error();
  co_return std::shared_ptr<WsConnection>(conn);
}

}  // namespace tavrin::kavel_ws
