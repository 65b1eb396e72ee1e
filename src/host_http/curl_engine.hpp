#pragma once
// Every native HTTP exchange runs through one curl multi handle driven by the runtime's own loop:
// curl's sockets are watched by the loop's reactor and its timeouts are the loop's timers
// (curl_multi_socket_action), so no request or stream blocks another, a cancellation takes
// effect at once, and no thread of its own sits in between. Callbacks run on the loop; they must
// be quick and must not call back into the engine synchronously except through cancel()/resume(),
// which are safe from any thread.
#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::host_http {

struct RequestSpec {
  std::string method;  // sent exactly as given
  // Sent as our parser's serialisation of it; refused when curl would read another host, port
  // or path in that.
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // already validated
  std::optional<std::string> body;                          // raw bytes
  std::chrono::steady_clock::time_point deadline;           // covers the whole exchange
};

struct ResponseHead {
  long status = 0;
  std::optional<std::string> content_type;  // raw header value
  std::optional<std::string> location;
};

class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // The head of the final (non-informational) response.
  virtual void on_head(const ResponseHead& head) = 0;
  // One piece of the body as it arrived. Return false to pause the transfer until resume().
  virtual bool on_data(std::string_view piece) = 0;
  // Called exactly once, unless the transfer was cancelled: nothing on success, else the client's
  // description of the failure.
  virtual void on_done(std::optional<std::string> error) = 0;
};

class CurlEngine {
 public:
  using TransferId = std::uint64_t;

  // The process-wide engine.
  static CurlEngine& instance();

  // Runs the engine on `ex` (handlers must run one at a time there: a strand, or a loop of one
  // thread). Only before the first exchange; an engine first used without it runs a loop and
  // thread of its own (tools and tests without a runtime).
  void run_on(boost::asio::any_io_executor ex);

  // Starts an exchange. The sink is kept until on_done or cancel.
  TransferId start(RequestSpec spec, std::shared_ptr<TransferSink> sink);
  // Aborts an exchange. Callbacks already under way may still reach the sink, which ignores them
  // once it has asked for the cancellation. Unknown ids are ignored.
  void cancel(TransferId id);
  // Continues a transfer paused by on_data returning false.
  void resume(TransferId id);

  // Aborts everything. Called once at exit, after the runtime has stopped (so nothing runs on its
  // loop any more), and before the runtime is destroyed.
  void shutdown();
  // The same for the process-wide engine, if it was ever started.
  static void shutdown_instance();

  ~CurlEngine();

 private:
  CurlEngine();
  struct Impl;
  Impl& loop();  // the engine's state, its loop chosen
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::host_http
