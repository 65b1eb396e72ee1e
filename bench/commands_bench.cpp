// The cost of the command layer itself: a task command that does nothing (kavel_ws_disconnect with
// no connection) against a main-thread command (desktop_install_kind), both through the real
// dispatcher and responder, the benchmark's thread playing the main thread. Reported per command:
// wall time, CPU time of the whole process (every thread) and context switches of the process.
//
//   build-bench/bench/tavrin-bench-commands
//
// The argument is how many requests are in flight at once: 1 is the page waiting for each reply,
// 64 a page that sends a burst.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <memory>
#include <string>

#include "framework/core/app.hpp"
#include "kavel_ws/kavel_ws_handle.hpp"
#include "lib/dispatch.hpp"

namespace {

using namespace tavrin;

// The main thread of the benchmark: a plain event loop the benchmark's thread runs.
class LoopBackend : public fw::Backend {
 public:
  explicit LoopBackend(boost::asio::io_context& io) : io_(io) {}
  void post(std::function<void()> fn) override { boost::asio::post(io_, std::move(fn)); }
  void deliver_events(const std::string&, std::vector<fw::EventBatch>, std::function<void()> delivered) override {
    delivered();
  }
  int run(fw::AppCore&) override { return 0; }
  void exit(int) override {}
  fw::Window* window(std::string_view) override { return nullptr; }

 private:
  boost::asio::io_context& io_;
};

struct Usage {
  double cpu_us = 0;
  long switches = 0;
  static Usage now() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    Usage r;
    r.cpu_us = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    r.switches = u.ru_nvcsw + u.ru_nivcsw;
    return r;
  }
};

void run_commands(benchmark::State& state, const char* command) {
  boost::asio::io_context io;
  auto core = std::make_unique<fw::AppCore>(fw::AppContext{}, std::make_unique<LoopBackend>(io), fw::AppOptions{});
  core->states().manage<kavel_ws::KavelWsHandle>(std::make_shared<kavel_ws::KavelWsHandle>());
  core->set_invoke_handler(lib::dispatch_command);
  const int in_flight = static_cast<int>(state.range(0));
  long replies = 0;
  long failures = 0;
  auto send = [&] {
    fw::InvokeRequest r;
    r.command = command;
    auto responder = core->make_responder([&](std::string envelope) {
      ++replies;
      if (envelope.rfind("{\"ok\"", 0) != 0) ++failures;
    });
    core->handle(std::move(r), std::move(responder));
  };
  auto run_until = [&](long target) {
    while (replies < target) {
      io.restart();
      io.run_one();
    }
  };

  long sent = 0;
  Usage start = Usage::now();
  for (auto _ : state) {
    for (int i = 0; i < in_flight; ++i) send();
    sent += in_flight;
    run_until(sent);
  }
  Usage end = Usage::now();
  core->shutdown();
  if (failures) state.SkipWithError("a command failed");
  const double n = static_cast<double>(sent);
  state.SetItemsProcessed(sent);
  state.counters["cpu_us_per_cmd"] = (end.cpu_us - start.cpu_us) / n;
  state.counters["switches_per_cmd"] = static_cast<double>(end.switches - start.switches) / n;
}

void BM_NoOpTaskCommand(benchmark::State& state) { run_commands(state, "kavel_ws_disconnect"); }
void BM_MainThreadCommand(benchmark::State& state) { run_commands(state, "desktop_install_kind"); }
BENCHMARK(BM_NoOpTaskCommand)->Arg(1)->Arg(64)->UseRealTime();
BENCHMARK(BM_MainThreadCommand)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace
