#pragma once
// One HTTP exchange on the network thread, seen from a coroutine: its head, then its body pieces
// as they arrive, through a queue the coroutine can also watch in a select.
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/common/result.hpp"
#include "host_http/curl_engine.hpp"

namespace tavrin::host_http {

struct ExchangeEvent {
  enum class Kind { Head, Data, Done } kind = Kind::Done;
  ResponseHead head;                 // Head
  std::string data;                  // Data
  std::optional<std::string> error;  // Done: the failure, if any
};

class Exchange {
 public:
  // Body bytes that arrive while the reader has not yet taken them join the last waiting piece
  // until it holds this much: a reader gets what was received since its last look in pieces of
  // about this size, however the server cut the body (curl hands a chunked body over one chunk at
  // a time, and a server that writes 1 KiB at a time would otherwise cost the reader one piece per
  // KiB).
  static constexpr std::size_t kPieceBytes = 32 * 1024;
  // Once this many bytes wait the transfer is paused until the reader takes some: enough for a
  // reader that takes what waits at each turn not to pause and resume the transfer all the time.
  static constexpr std::size_t kMaxWaitingBytes = 1 << 20;

  explicit Exchange(RequestSpec spec);
  ~Exchange();  // cancels the transfer if it is still running
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // The queue of events; watch it with async::on_recv and take with take().
  const async::Receiver<ExchangeEvent>& events() const { return rx_; }
  // Takes one queued event (call after select chose events(), or use next()).
  std::optional<ExchangeEvent> take();
  // Body bytes received and not yet taken.
  std::size_t waiting_bytes() const;
  // Waits for the next event; nothing once the queue is closed.
  boost::asio::awaitable<std::optional<ExchangeEvent>> next();
  void cancel();

 private:
  struct Sink;
  void taken(ExchangeEvent& e);
  std::shared_ptr<Sink> sink_;
  async::Receiver<ExchangeEvent> rx_;
  CurlEngine::TransferId id_ = 0;
  bool finished_ = false;
};

inline constexpr int kMaxRedirectHops = 10;

struct Opened {
  std::unique_ptr<Exchange> exchange;  // positioned after the head; null on failure
  ResponseHead head;
  std::optional<std::string> error;  // the description, for the caller's own prefix
};

// Sends the request and waits for the final response head, following redirects itself: every
// target passes the URL policy (a refusal fails with the policy's text) and is sent as the policy
// parsed it; a redirect from a host that is not a loopback host to one that is fails with
// "redirect to a loopback address refused"; 301/302/303 turn the method into GET without a body
// (HEAD stays HEAD), 307/308 keep both, credentials are dropped when a hop leaves the origin, and
// at most ten hops share the one deadline.
boost::asio::awaitable<Opened> open_following_redirects(RequestSpec spec);

}  // namespace tavrin::host_http
