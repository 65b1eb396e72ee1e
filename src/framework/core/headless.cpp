#include "framework/core/headless.hpp"

#include "base/json/json.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::fw {
namespace {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions o) : opts_(o), work_(io_.get_executor()) {}

  ~HeadlessBackend() override {
    // Lines answered while the app was torn down still go out; the event sources are gone.
    delivered_.clear();
    flush_output();
    input_.reset();
    if (plain_fd_ >= 0) ::close(plain_fd_);
    // The reactor switches the descriptor to non-blocking mode, which a terminal or a pipe shares
    // with whoever else holds it: leave it as it was found.
    if (input_flags_ >= 0) ::fcntl(input_fd_, F_SETFL, input_flags_);
  }

  void post(std::function<void()> fn) override { boost::asio::post(io_, std::move(fn)); }

  // One line per event, written into the batch by its source: {"event":NAME,"payload":PAYLOAD}.
  std::shared_ptr<const EventFraming> event_framing(const std::string& name) override {
    std::lock_guard lk(framing_mu_);
    auto& framing = framings_[name];
    if (!framing) {
      std::string head = "{\"event\":" + json::quote(name) + ",\"payload\":";
      framing = std::make_shared<const EventFraming>(EventFraming{head, head, "}\n"});
    }
    return framing;
  }

  // The batches' lines join the turn's output as they are, and count as handed over once they are
  // written: a slow reader holds up this thread, and with it the delivery that lets the sources
  // read on.
  void deliver_events(const std::string&, std::vector<EventBatch> batches, std::function<void()> delivered) override {
    for (EventBatch& batch : batches) {
      if (batch.empty()) continue;
      out_bytes_ += batch.text().size();
      out_.push_back(batch.take_text());
      line_open_ = false;
    }
    delivered_.push_back(std::move(delivered));
    output_added();
  }

  int run(AppCore& core) override {
    core_ = &core;
    // SIGTERM, SIGHUP and SIGINT end the program as the end of its input does, without the wait
    // for pending replies: exit code 0, state objects (and their children) gone in order.
    boost::asio::signal_set signals(io_, SIGTERM, SIGHUP, SIGINT);
    signals.async_wait([this](const boost::system::error_code& ec, int) {
      if (!ec) exit(0);
    });
    core.run_setup();
    widen_output_pipe();
    start_reading();
    io_.run();
    flush_output();
    return exit_code_;
  }

  void exit(int code) override {
    flush_output();  // the loop stops here: a flush posted for this turn would never run
    exit_code_ = code;
    work_.reset();
    io_.stop();
  }

  Window* window(std::string_view) override { return nullptr; }

 private:
  // Standard input is read in this loop, a buffer at a time: watched by the reactor where the
  // descriptor can be (a pipe, a terminal, a socket), and read straight away between other work
  // where it cannot (a regular file or /dev/null, which are always ready).
  // A pipe to the reader takes up to this much before a write waits (Linux gives 64 KiB): about
  // a backlog's worth of small events, so a source can read on while the reader takes the last
  // ones. Nothing when the output is not a pipe or the system refuses.
  void widen_output_pipe() {
#ifdef F_SETPIPE_SZ
    const int fd = ::fileno(opts_.out);
    if (fd >= 0) ::fcntl(fd, F_SETPIPE_SZ, kOutputPipeBytes);
#endif
  }

  void start_reading() {
    input_fd_ = ::fileno(opts_.in);
    const int fd = input_fd_ >= 0 ? ::dup(input_fd_) : -1;
    if (fd < 0) {
      post([this] { end_of_input(); });
      return;
    }
    input_flags_ = ::fcntl(fd, F_GETFL);
    input_ = std::make_unique<boost::asio::posix::stream_descriptor>(io_);
    boost::system::error_code ec;
    input_->assign(fd, ec);
    if (ec) {
      input_.reset();
      plain_fd_ = fd;
      post([this] { read_plain(); });
      return;
    }
    read_watched();
  }

  void read_watched() {
    input_->async_read_some(boost::asio::buffer(chunk_), [this](const boost::system::error_code& ec, std::size_t n) {
      if (n) take_input(n);
      if (ec) {
        input_ended();
        return;
      }
      read_watched();
    });
  }

  void read_plain() {
    ssize_t n;
    do {
      n = ::read(plain_fd_, chunk_.data(), chunk_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ::close(plain_fd_);
      plain_fd_ = -1;
      input_ended();
      return;
    }
    take_input(static_cast<std::size_t>(n));
    post([this] { read_plain(); });
  }

  // Handles every whole line of what has arrived; a line still open waits for more.
  void take_input(std::size_t n) {
    pending_.append(chunk_.data(), n);
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = pending_.find('\n', scanned_);
      if (nl == std::string::npos) break;
      if (nl > start) handle_line(pending_.substr(start, nl - start));
      start = nl + 1;
      scanned_ = start;
    }
    pending_.erase(0, start);
    scanned_ = pending_.size();
  }

  // End of input (or a read error): a last line without its line feed still counts.
  void input_ended() {
    if (!pending_.empty()) handle_line(std::exchange(pending_, {}));
    scanned_ = 0;
    end_of_input();
  }

  // One reply per line. A line that is not JSON has no id to answer with ("id":null); any other
  // line is answered with its own id (null when it has none), whatever is wrong with it.
  void handle_line(const std::string& line) {
    // Lines come from JavaScript: a string cut inside a surrogate pair is written with a lone
    // surrogate escape, read as the U+FFFD that TextEncoder would make of it.
    auto parsed = json::parse(line, {.replace_lone_surrogates = true});
    if (!parsed) {
      write_line("{\"id\":null,\"err\":" + json::dump(json::Value("invalid request line: " + parsed.error())) + "}");
      return;
    }
    json::Value req = std::move(*parsed);
    const bool object = req.is_object();
    std::string id_text = object && req.contains("id") ? json::dump(req["id"]) : "null";
    if (!object || !req.contains("cmd") || !req["cmd"].is_string()) {
      write_line("{\"id\":" + id_text +
                 R"(,"err":"invalid request line: expected {\"id\":N,\"cmd\":\"name\",\"args\":{...}}"})");
      return;
    }
    InvokeRequest r;
    r.command = req["cmd"].get<std::string>();
    r.args = req.contains("args") ? std::move(req["args"]) : json::Value::object();
    // Requests are presented as coming from window "main" of the app origin.
    r.caller = Capability::Caller{"main", "main", true};
    auto responder = core_->make_responder([this, id_text = std::move(id_text)](std::string envelope) {
      // envelope is {"ok":...} or {"err":...}: the id goes in front of its members.
      std::string& out = reply_text();
      const std::size_t before = out.size();
      out += "{\"id\":";
      out += id_text;
      out += ',';
      out.append(envelope, 1);
      out += '\n';
      out_bytes_ += out.size() - before;
      output_added();
    });
    core_->handle(std::move(r), std::move(responder));
  }

  void end_of_input() {
    deadline_ = std::chrono::steady_clock::now() + opts_.drain_timeout;
    wait_for_replies();
  }

  void wait_for_replies() {
    if (core_->pending_replies() <= 0 || std::chrono::steady_clock::now() >= deadline_) {
      exit(0);
      return;
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(5));
    timer->async_wait([this, timer](const boost::system::error_code&) { wait_for_replies(); });
  }

  // Replies and events of one turn of the loop leave in one write: a line only joins the turn's
  // output here, and a flush posted behind the work already queued writes it all.
  void write_line(std::string_view s) {
    std::string& out = reply_text();
    out += s;
    out += '\n';
    out_bytes_ += s.size() + 1;
    output_added();
  }

  // The piece of the output that reply lines are added to (after the last event batch).
  std::string& reply_text() {
    if (!line_open_) {
      out_.emplace_back();
      line_open_ = true;
    }
    return out_.back();
  }

  void output_added() {
    // A turn that produces a great deal writes as it goes rather than holding it all.
    if (out_bytes_ >= kFlushBytes) {
      flush_output();
      return;
    }
    if (flush_posted_) return;
    flush_posted_ = true;
    boost::asio::post(io_, [this] {
      flush_posted_ = false;
      flush_output();
    });
  }

  // Written straight to the descriptor, the pieces in one gathering write where they fit, waiting
  // while it is full. It may be in non-blocking mode: a terminal or socket can be standard input
  // and output at once, and the reactor reads input non-blocking (stdio would drop the rest of a
  // line at a full pipe then). Event batches count as handed over once written, or once the
  // reader is found gone.
  void flush_output() {
    if (!out_.empty()) {
      std::fflush(opts_.out);  // anything written through the stream before goes first
      const int fd = ::fileno(opts_.out);
      std::size_t piece = 0;   // the first piece not wholly written
      std::size_t offset = 0;  // bytes of it already written
      std::vector<iovec> iov;
      while (piece < out_.size()) {
        iov.clear();
        for (std::size_t i = piece; i < out_.size() && iov.size() < kMaxPieces; ++i) {
          const std::size_t skip = i == piece ? offset : 0;
          if (out_[i].size() > skip) iov.push_back({out_[i].data() + skip, out_[i].size() - skip});
        }
        if (iov.empty()) break;
        const ssize_t n = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
          }
          break;  // the reader is gone
        }
        // Past what was written: whole pieces, then part of one.
        std::size_t left = static_cast<std::size_t>(n);
        while (piece < out_.size() && left >= out_[piece].size() - offset) {
          left -= out_[piece].size() - offset;
          offset = 0;
          ++piece;
        }
        offset += left;
      }
      out_.clear();
      out_bytes_ = 0;
      line_open_ = false;
    }
    auto delivered = std::exchange(delivered_, {});
    for (auto& d : delivered) d();
  }

  static constexpr std::size_t kFlushBytes = 1 << 20;
  static constexpr int kOutputPipeBytes = 1 << 20;
  static constexpr std::size_t kMaxPieces = 1024;  // pieces in one gathering write (IOV_MAX)

  HeadlessOptions opts_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  int input_fd_ = -1;
  int input_flags_ = -1;
  int plain_fd_ = -1;
  std::unique_ptr<boost::asio::posix::stream_descriptor> input_;
  std::vector<char> chunk_ = std::vector<char>(64 * 1024);
  std::string pending_;
  std::size_t scanned_ = 0;  // pending_ holds no line feed before this
  // This turn's output, not yet written: event batches as their sources wrote them, and the reply
  // lines between them.
  std::vector<std::string> out_;
  std::size_t out_bytes_ = 0;
  bool line_open_ = false;  // the last piece of out_ takes reply lines
  std::vector<std::function<void()>> delivered_;  // event batches in out_
  std::mutex framing_mu_;
  std::map<std::string, std::shared_ptr<const EventFraming>> framings_;
  bool flush_posted_ = false;
  AppCore* core_ = nullptr;
  int exit_code_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(HeadlessOptions options) {
  return std::make_unique<HeadlessBackend>(options);
}

}  // namespace tavrin::fw
