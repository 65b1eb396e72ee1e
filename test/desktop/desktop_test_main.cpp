// tavrin-desktop-test: hosts the desktop tests' pages in the real GTK backend (test builds only;
// the shipped program is src/main.cpp). Two modes:
//   app              the whole program (run(), plugins, state, dispatcher, the embedded page) with a
//                    probe that prints what the page shows: "PROBE <window> <json>" on stdout; the
//                    deployment's hosts lead to a closed loopback port, so the app's requests
//                    fail at once and never leave the machine
//   pages DIR PAGE   serves the files of DIR at app://main/ and opens PAGE (e.g. "bridge.html?x=1")
//                    with the program's window record and capability, the framework plugins and a
//                    few test commands; the pages print their findings as "REPORT ..." lines
#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/resource.h>
#include <thread>

#include "config/app_context.hpp"
#include "framework/core/app.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "framework/updater/updater.hpp"
#include "lib/error_log.hpp"
#include "deployment.hpp"
#include "lib/run.hpp"
#include "lib/tenant/testing/test_network_setup.hpp"
#include "dir_assets.hpp"

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

std::mutex g_out;
void out_line(const std::string& s) {
  std::lock_guard lk(g_out);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct TestState {
  std::atomic<int> marks{0};
  std::atomic<int> delivered{0};
};

std::string arg_string(const json::Value& a, const char* k, std::string d = "") {
  return a.is_object() && a.contains(k) && a[k].is_string() ? a[k].get<std::string>() : d;
}
int arg_int(const json::Value& a, const char* k, int d) {
  return a.is_object() && a.contains(k) && a[k].is_number_integer() ? a[k].get<int>() : d;
}

bool test_commands(fw::AppHandle& app, fw::InvokeRequest& req, fw::Responder& r, std::shared_ptr<TestState> st) {
  const auto& a = req.args;
  if (req.command == "test_report") {
    bool ok = a.is_object() && a.contains("ok") && a["ok"].is_boolean() && a["ok"].get<bool>();
    out_line("REPORT " + arg_string(a, "name", "?") + " " + (ok ? "ok" : "FAIL") + " " +
             (a.contains("detail") ? a["detail"].dump() : std::string("null")));
    r.resolve(nullptr);
  } else if (req.command == "test_echo") {
    r.resolve(a.is_object() && a.contains("value") ? a["value"] : json::Value(nullptr));
  } else if (req.command == "test_clock") {
    // The native clock in microseconds: a page that calls this in a loop times its round trips
    // with it (the page's own clock is rounded to a millisecond). With {task: true} it answers from
    // the runtime's loop, as a task command does.
    auto now = [] {
      return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    if (a.is_object() && a.contains("task") && a["task"].is_boolean() && a["task"].get<bool>()) {
      boost::asio::post(app.executor(), [r, now] { r.resolve(now()); });
    } else {
      r.resolve(now());
    }
  } else if (req.command == "test_cpu") {
    // CPU time (microseconds) and context switches so far, of the main thread (this one) and of the
    // whole program: the bench's cost per round trip on this side, which the machine's load moves
    // far less than its wall time.
    auto us = [](const rusage& u) {
      return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    rusage thread{}, self{};
    getrusage(RUSAGE_THREAD, &thread);
    getrusage(RUSAGE_SELF, &self);
    json::Value v = json::Value::object();
    v["mainCpuUs"] = us(thread);
    v["mainSwitches"] = double(thread.ru_nvcsw + thread.ru_nivcsw);
    v["programCpuUs"] = us(self);
    r.resolve(v);
  } else if (req.command == "test_mark") {
    st->marks++;
    r.resolve(nullptr);
  } else if (req.command == "test_marks") {
    r.resolve(st->marks.load());
  } else if (req.command == "test_emit") {
    // Emits `count` events from a worker, then answers from there: the events are queued for the
    // main thread before the reply. With {main: true} all of it happens here on the main thread,
    // as a main-thread command that emits does.
    std::string event = arg_string(a, "event", "test-event");
    int count = arg_int(a, "count", 1);
    json::Value extra = a.is_object() && a.contains("extra") ? a["extra"] : json::Value(nullptr);
    int gap_us = arg_int(a, "gap_us", 0);
    auto run = [app, r, event, count, extra, gap_us, st] {
      for (int i = 1; i <= count; ++i) {
        json::Value p = json::Value::object();
        p["i"] = i;
        p["extra"] = extra;
        app.emit(event, p, [st] {
          st->delivered++;
          return true;
        });
        if (gap_us) std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
      }
      r.resolve(count);
    };
    if (a.is_object() && a.contains("main") && a["main"].is_boolean() && a["main"].get<bool>()) {
      run();
    } else {
      boost::asio::post(app.cpu_executor(), std::move(run));
    }
  } else if (req.command == "test_delivered") {
    // Main thread: how many test events were handed to the page so far.
    r.resolve(st->delivered.load());
  } else if (req.command == "test_wait_file") {
    std::string path = arg_string(a, "path");
    int timeout_ms = arg_int(a, "timeout_ms", 30000);
    boost::asio::post(app.cpu_executor(), [r, path, timeout_ms] {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
      while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) {
          r.reject("timed out waiting for " + path);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      r.resolve(true);
    });
  } else if (req.command == "test_exit") {
    r.resolve(nullptr);
    app.exit(arg_int(a, "code", 0));
  } else {
    return false;
  }
  return true;
}

// The updater, with the feed, key and CA of a test when it gives them.
std::unique_ptr<fw::Plugin> test_updater() {
  fw::updater::UpdaterOptions o;
  o.install_kind = lib::desktop_install_kind;
  if (const char* v = std::getenv("TAVRIN_TEST_UPDATER_ENDPOINT")) o.endpoint = v;
  if (const char* v = std::getenv("TAVRIN_TEST_UPDATER_PUBKEY")) o.pubkey = v;
  if (const char* v = std::getenv("TAVRIN_TEST_UPDATER_CA_FILE")) o.ca_file = v;
  return fw::updater::make_updater_plugin(std::move(o));
}

// Waits for the app's shell to be drawn, then makes one round trip of its own through the bridge.
constexpr const char* kAppProbe = R"JS(
  for (let i = 0; i < 400; i++) {
    if (document.querySelector('[data-testid="app-sidebar"]')) {
      const installKind = await window.__TAVRIN__.invoke("desktop_install_kind").catch((e) => ({ error: String(e) }));
      return { installKind, shell: window.__TAVRIN_SHELL__ === true, title: document.title };
    }
    const crashed = document.querySelector('[data-testid="shell-error-boundary"]');
    if (crashed) return { error: crashed.textContent };
    await new Promise((r) => setTimeout(r, 50));
  }
  return { timeout: document.body ? document.body.innerText : null };
)JS";

// Loopback port 1: nothing listens there, so a connection is refused at once.
constexpr std::uint16_t kClosedPort = 1;

void route_deployment_hosts_nowhere() {
  tenant::TestNetwork network;
  const std::string tenant_host(deployment::kTenantHost);
  for (const std::string& host : {tenant_host, "morvale." + tenant_host, std::string(deployment::kIsolatedComputerHost),
                                  std::string(deployment::kUpdateHost)}) {
    network.routes.emplace(host, kClosedPort);
  }
  tenant::install_test_network(std::move(network));
}

int run_app() {
  route_deployment_hosts_nowhere();
  lib::RunConfig config;
  config.make_backend = [] {
    fw::gtk::GtkBackendOptions o;
    o.console_to_stdout = std::getenv("TAVRIN_TEST_CONSOLE") != nullptr;
    // Another probe for the whole program, when a test asks for one.
    const char* probe = std::getenv("TAVRIN_TEST_APP_PROBE");
    o.probe_script = probe ? probe : kAppProbe;
    o.on_probe = [](const std::string& label, const std::string& result) { out_line("PROBE " + label + " " + result); };
    return fw::gtk::make_backend(std::move(o));
  };
  config.make_plugins = [] {
    std::vector<std::unique_ptr<fw::Plugin>> p;
    p.push_back(fw::gtk::make_opener_plugin());
    p.push_back(fw::gtk::make_process_plugin());
    p.push_back(test_updater());
    p.push_back(fw::gtk::make_notification_plugin());
    return p;
  };
  if (const char* d = std::getenv("TAVRIN_TEST_DATA_DIR")) config.options.data_dir = d;
  return lib::run(std::move(config));
}

int run_pages(const fs::path& dir, const std::string& page) {
  auto ctx = config::build_app_context(std::make_shared<test::DirAssets>(dir));
  ctx.config.windows.at(0).url = page;
  fw::gtk::GtkBackendOptions o;
  o.console_to_stdout = true;
  // A probe in the bridge's own world: talks to the native handler directly (forged messages).
  if (const char* probe = std::getenv("TAVRIN_TEST_BRIDGE_PROBE")) {
    o.probe_script = probe;
    o.probe_in_bridge_world = true;
    o.on_probe = [](const std::string& label, const std::string& result) { out_line("PROBE " + label + " " + result); };
  }
  auto st = std::make_shared<TestState>();
  fw::Builder b;
  b.plugin(fw::gtk::make_opener_plugin())
      .plugin(fw::gtk::make_process_plugin())
      .plugin(test_updater())
      .plugin(fw::gtk::make_notification_plugin());
  b.setup([](fw::AppHandle& app) {
     if (auto* w = app.window("main")) (void)w->show();
   }).invoke_handler([st](fw::AppHandle& app, fw::InvokeRequest& req, fw::Responder& r) {
    return test_commands(app, req, r, st);
  });
  fw::AppOptions opts;
  if (const char* d = std::getenv("TAVRIN_TEST_DATA_DIR")) opts.data_dir = d;
  auto core = b.build(std::move(ctx), fw::gtk::make_backend(std::move(o)), opts);
  return core->run();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "app" && argc == 2) return run_app();
  if (mode == "pages" && argc == 4) return run_pages(argv[2], argv[3]);
  std::fputs("usage: tavrin-desktop-test app | pages DIR PAGE\n", stderr);
  return 2;
}
