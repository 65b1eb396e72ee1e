// tavrin-webdriver-host: the whole desktop program (start-up, state, dispatcher, plugins) in the
// GTK backend that allows WebKit automation, serving a test page from a directory instead of the
// page built into the program. WebKitWebDriver starts it (test builds only; never shipped); so
// does make demo, without a driver. The test-network flags of tavrin-headless point its native
// network at remote-mode test tenants; --speech-test-source gives the page's speech recognition a
// WAV file to hear instead of the microphone (framework/speech/speech_plugin.hpp); --hold-page
// FILE answers the page document only once FILE exists, so a test sees the window as it is before
// the page has painted anything. The updater reaches the test network's host names too;
// --updater-endpoint and --updater-ca-file give it a test update feed and its CA.
//   tavrin-webdriver-host --page-dir DIR --data-dir DIR [--hold-page FILE] [--test-host HOST=PORT ...]
//                         [--test-tenant-host HOST] [--ca-file FILE] [--ws-ca-file FILE]
//                         [--speech-test-source FILE.wav]
//                         [--updater-endpoint URL] [--updater-ca-file FILE]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "framework/core/assets.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "framework/updater/updater.hpp"
#include "lib/error_log.hpp"
#include "lib/run.hpp"
#include "lib/tenant/testing/test_network_setup.hpp"
#include "dir_assets.hpp"

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

// The page's files, the document held back until a file appears (at most two minutes). The wait
// is on the runtime's CPU pool, where the program asks for its assets; the window stays live.
class HeldPageAssets : public fw::Assets {
 public:
  HeldPageAssets(fs::path root, fs::path release) : files_(std::move(root)), release_(std::move(release)) {}
  Result<fw::Asset> resolve(std::string_view request_path) const override {
    if (request_path.empty() || request_path == "/" || request_path == "/index.html") {
      auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      std::error_code ec;
      while (!fs::exists(release_, ec) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return files_.resolve(request_path);
  }

 private:
  test::DirAssets files_;
  fs::path release_;
};

int usage() {
  std::fputs("usage: tavrin-webdriver-host --page-dir DIR --data-dir DIR [--hold-page FILE] [--speech-test-source FILE.wav]\n"
             "       [--updater-endpoint URL] [--updater-ca-file FILE] [test network]\n",
             stderr);
  std::fputs(tenant::kTestNetworkUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string page_dir, data_dir, speech_source, hold_page;
  tenant::TestNetwork network;
  fw::updater::UpdaterOptions updater;
  updater.install_kind = lib::desktop_install_kind;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--page-dir" || a == "--data-dir") && i + 1 < argc) {
      (a == "--page-dir" ? page_dir : data_dir) = argv[++i];
    } else if (a == "--hold-page" && i + 1 < argc) {
      hold_page = argv[++i];
    } else if (a == "--speech-test-source" && i + 1 < argc) {
      speech_source = argv[++i];
      if (!fs::is_regular_file(speech_source)) {
        std::fprintf(stderr, "tavrin-webdriver-host: no such file %s\n", speech_source.c_str());
        return 2;
      }
    } else if (a == "--updater-endpoint" && i + 1 < argc) {
      updater.endpoint = argv[++i];
    } else if (a == "--updater-ca-file" && i + 1 < argc) {
      updater.ca_file = argv[++i];
    } else if (tenant::is_test_network_flag(a) && i + 1 < argc) {
      if (auto added = tenant::add_test_network_flag(network, a, argv[++i]); !added) {
        std::fprintf(stderr, "tavrin-webdriver-host: %s\n", added.error().c_str());
        return 2;
      }
    } else {
      return usage();
    }
  }
  if (page_dir.empty() || data_dir.empty()) return usage();
  if (!fs::is_regular_file(fs::path(page_dir) / "index.html")) {
    std::fprintf(stderr, "tavrin-webdriver-host: no index.html in %s\n", page_dir.c_str());
    return 2;
  }

  // Else its check would leave the machine for the deployment's update host.
  updater.connect_to = tenant::curl_connect_to(network);
  tenant::install_test_network(std::move(network));
  lib::RunConfig config;
  if (hold_page.empty()) {
    config.assets = std::make_shared<test::DirAssets>(page_dir);
  } else {
    config.assets = std::make_shared<HeldPageAssets>(page_dir, hold_page);
  }
  config.options.data_dir = data_dir;
  // Started by WebKitWebDriver (which names its inspector server in the environment) the window
  // may be driven; started by hand (make demo) it is the window a member has. A driven view
  // answers the page's file requests through the driver, so only then does a file chooser open.
  const bool driven = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  config.make_backend = [speech_source, driven] {
    fw::gtk::GtkBackendOptions options;
    options.speech_test_source = speech_source;
    return driven ? fw::gtk::make_automation_backend(std::move(options)) : fw::gtk::make_backend(std::move(options));
  };
  config.make_plugins = [updater] {
    std::vector<std::unique_ptr<fw::Plugin>> p;
    p.push_back(fw::gtk::make_opener_plugin());
    p.push_back(fw::gtk::make_process_plugin());
    p.push_back(fw::updater::make_updater_plugin(updater));
    p.push_back(fw::gtk::make_notification_plugin());
    return p;
  };
  return lib::run(std::move(config));
}
