#include "framework/core/headless.hpp"

#include "base/json/json.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <string>
#include <atomic>
#include <thread>

namespace tavrin::fw {
namespace {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions o) : opts_(o), work_(io_.get_executor()) {}

  ~HeadlessBackend() override {
    // The reader may still be blocked in a read of standard input; it must not touch us afterwards.
    alive_->store(false);
    if (reader_.joinable()) reader_.detach();
  }

  void post(std::function<void()> fn) override { boost::asio::post(io_, std::move(fn)); }

  // One line per event. The write waits while standard output is full: a slow reader holds up
  // this thread, and with it the delivery that lets the sources read on.
  void deliver_events(const std::string& name, std::vector<std::string> payloads,
                      std::function<void()> delivered) override {
    const std::string head = "{\"event\":" + json::quote(name) + ",\"payload\":";
    for (const std::string& p : payloads) write_line(head + p + "}");
    delivered();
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
    reader_ = std::thread([this, alive = alive_] { read_loop(alive); });
    io_.run();
    return exit_code_;
  }

  void exit(int code) override {
    exit_code_ = code;
    work_.reset();
    io_.stop();
  }

  Window* window(std::string_view) override { return nullptr; }

 private:
  void read_loop(std::shared_ptr<std::atomic<bool>> alive) {
    std::FILE* in = opts_.in;
    std::string line;
    int c;
    for (;;) {
      line.clear();
      while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
      if (!alive->load()) return;
      if (!line.empty()) post([this, l = line] { handle_line(l); });
      if (c == EOF) break;
    }
    if (alive->load()) post([this] { end_of_input(); });
  }

  void handle_line(const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed) {
      write_line("{\"id\":null,\"err\":" + json::dump(json::Value("invalid request line: " + parsed.error())) + "}");
      return;
    }
    json::Value req = std::move(*parsed);
    if (!req.is_object() || !req.contains("cmd") || !req["cmd"].is_string()) {
      write_line(R"({"id":null,"err":"invalid request line: expected {\"id\":N,\"cmd\":\"name\",\"args\":{...}}"})");
      return;
    }
    json::Value id = req.contains("id") ? req["id"] : json::Value(nullptr);
    InvokeRequest r;
    r.command = req["cmd"].get<std::string>();
    r.args = req.contains("args") ? req["args"] : json::Value::object();
    // Requests are presented as coming from window "main" of the app origin.
    r.caller = Capability::Caller{"main", "main", true};
    std::string id_text = json::dump(id);
    auto responder = core_->make_responder([this, id_text](std::string envelope) {
      // envelope is {"ok":...} or {"err":...}: splice the id in front.
      write_line("{\"id\":" + id_text + "," + envelope.substr(1));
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

  void write_line(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), opts_.out);
    std::fputc('\n', opts_.out);
    std::fflush(opts_.out);
  }

  HeadlessOptions opts_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread reader_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  AppCore* core_ = nullptr;
  int exit_code_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(HeadlessOptions options) {
  return std::make_unique<HeadlessBackend>(options);
}

}  // namespace tavrin::fw
