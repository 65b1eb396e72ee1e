// tavrin-headless: the program's dispatcher and state objects without a window, for tests and
// benchmarks. JSON lines on standard input, replies and events as JSON lines on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/headless.hpp"
#include "framework/updater/updater.hpp"
#include "identity/key_store.hpp"
#include "host_http/host_http.hpp"
#include "kavel_ws/ws_client.hpp"
#include "lib/error_log.hpp"
#include "lib/run.hpp"
#include "lib/tenant/testing/test_network_setup.hpp"
#include "pairing/limits.hpp"

namespace {

// The framework plugins other than the updater have nothing to act on without a window.
class NoWindowPlugin : public tavrin::fw::Plugin {
 public:
  explicit NoWindowPlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  // Each call is rejected at once, so the caller gets an answer instead of waiting for one. For
  // the plugin "opener" and a command "x" the text is "plugin:opener|x is not supported without a
  // window".
  void invoke(tavrin::fw::AppHandle&, tavrin::fw::PluginCall call, tavrin::fw::Responder r) override {
    r.reject("plugin:" + name_ + "|" + call.command + " is not supported without a window");
  }

 private:
  std::string name_;
};

// Goes to standard error because standard output is reserved for the JSON lines that a test reads.
void usage() {
  std::fputs(
      "usage: tavrin-headless [options]\n"
      "  --data-dir DIR        application data directory (default: the user's)\n"
      "  --drain-timeout MS    how long to wait for pending replies at end of input (default 30000)\n"
      "  --no-builtin-isolated-computer-host\n"
      "                        tests only: decide on the harness as a build without that host would\n"
      "  --identity-key-store auto|secret-service|key-file\n"
      "                        where new identities keep their wrapping key (default auto)\n"
      "  --identity-key-file PATH   the wrapping key file used without a Secret Service\n"
      "  --identity-keyring-bound MS  longest wait for one Secret Service operation (default 3000)\n"
      "Test-only options:\n"
      "  --http-timeout-ms MS          time limit of a text request (default 30000)\n"
      "  --http-binary-timeout-ms MS   time limit of a base64 or binary request (default 120000)\n"
      "  --sse-timeout-ms MS           time limit of an event stream (default 300000)\n"
      "  --ws-open-timeout-ms MS       time limit of opening a chat or pairing relay socket (default 30000)\n"
      "  --pairing-relay-info-ms MS    time limit of the relay information request (default 5000)\n"
      "  --pairing-auth-challenge-ms MS  wait for a relay login challenge (default 3000)\n"
      "  --pairing-auth-ok-ms MS       wait for the relay's login answer (default 5000)\n"
      "  --pairing-eose-ms MS          wait for the end of stored events (default 10000)\n"
      "  --pairing-session-ms MS       the pairing session timer (default 130000)\n"
      "  --updater-endpoint URL        the update feed instead of the application record's\n"
      "  --updater-pubkey KEY          the updater's minisign public key (base64 of the key file)\n"
      "  --updater-ca-file FILE        trust this CA bundle for the updater instead of the system's\n"
      "  --updater-current-version V   compare the feed with V instead of this program's version\n"
      "Test network (tests only):\n",
      stderr);
  // The test network's flags are described by the module that parses them, so this text and
  // is_test_network_flag() have to be kept in step there, not here.
  std::fputs(tavrin::tenant::kTestNetworkUsage, stderr);
  std::fputs(
      "Reads {\"id\":N,\"cmd\":\"name\",\"args\":{...}} lines on standard input.\n",
      stderr);
}

}  // namespace

// Works in two stages: the loop turns the arguments into settings, then the settings are installed
// and run() takes over. Nothing is started while arguments are still being read, so a bad command
// line ends with status 2 before any backend or plugin exists. Some options fill local objects
// that are handed on after the loop, others write directly into limits kept by their modules.
int main(int argc, char** argv) {
  tavrin::lib::RunConfig config;
  tavrin::fw::HeadlessOptions headless;
  tavrin::identity::KeyStoreSettings key_store;
  tavrin::fw::updater::UpdaterOptions updater;
  tavrin::tenant::TestNetwork test_network;
  updater.install_kind = tavrin::lib::desktop_install_kind;
  // Options are handled from left to right, and for those that simply assign a setting the last
  // one given wins.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures `i` by reference, so fetching a value also moves the loop past it. With "--data-dir
    // D --help", i is 1 at the option, becomes 2 when D is returned, and the loop goes on at 3.
    // Call it exactly once for an option that takes a value, and not at all for a switch. The next
    // argument is taken as it is, even when it begins with dashes.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tavrin-headless: %s needs a value\n", name);
        // Exits from inside the lambda, because a return here would only leave the lambda and not
        // main.
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--data-dir") {
      config.options.data_dir = value("--data-dir");
    } else if (a == "--drain-timeout") {
      // The number is a plain count of milliseconds, so two seconds is written 2000. The local
      // object is copied into the backend factory after the loop, which is why it must be complete
      // by then.
      headless.drain_timeout = std::chrono::milliseconds(std::stoll(value("--drain-timeout")));
    } else if (a == "--http-timeout-ms") {
      // Written straight into the module's own limits instead of travelling through config, so it
      // has to be set before run() begins. The other request, stream, pairing and socket limits
      // below follow the same pattern.
      tavrin::host_http::limits().request = std::chrono::milliseconds(std::stoll(value("--http-timeout-ms")));
    } else if (a == "--http-binary-timeout-ms") {
      tavrin::host_http::limits().binary_request = std::chrono::milliseconds(std::stoll(value("--http-binary-timeout-ms")));
    } else if (a == "--sse-timeout-ms") {
      tavrin::host_http::limits().stream = std::chrono::milliseconds(std::stoll(value("--sse-timeout-ms")));
    } else if (tavrin::tenant::is_test_network_flag(a)) {
      // Kept as a string of its own because the flag and its value are passed on together; the
      // module judges the value and returns the error text that is printed.
      const std::string v = value(a.c_str());
      if (auto added = tavrin::tenant::add_test_network_flag(test_network, a, v); !added) {
        std::fprintf(stderr, "tavrin-headless: %s\n", added.error().c_str());
        return 2;
      }
    } else if (a == "--pairing-relay-info-ms") {
      tavrin::pairing::limits().relay_info = std::chrono::milliseconds(std::stoll(value("--pairing-relay-info-ms")));
    } else if (a == "--pairing-auth-challenge-ms") {
      tavrin::pairing::limits().auth_challenge =
          std::chrono::milliseconds(std::stoll(value("--pairing-auth-challenge-ms")));
    } else if (a == "--pairing-auth-ok-ms") {
      tavrin::pairing::limits().auth_ok = std::chrono::milliseconds(std::stoll(value("--pairing-auth-ok-ms")));
    } else if (a == "--pairing-eose-ms") {
      tavrin::pairing::limits().eose = std::chrono::milliseconds(std::stoll(value("--pairing-eose-ms")));
    } else if (a == "--pairing-session-ms") {
      tavrin::pairing::limits().session = std::chrono::milliseconds(std::stoll(value("--pairing-session-ms")));
    } else if (a == "--updater-endpoint") {
      updater.endpoint = value("--updater-endpoint");
    } else if (a == "--updater-pubkey") {
      updater.pubkey = value("--updater-pubkey");
    } else if (a == "--updater-ca-file") {
      updater.ca_file = value("--updater-ca-file");
    } else if (a == "--updater-current-version") {
      updater.current_version = value("--updater-current-version");
    } else if (a == "--ws-open-timeout-ms") {
      tavrin::kavel_ws::open_limit() = std::chrono::milliseconds(std::stoll(value("--ws-open-timeout-ms")));
    } else if (a == "--identity-key-store") {
      // Only these three exact spellings are accepted. An unknown one ends the program rather than
      // falling back to another store, so a typing error cannot silently change where keys are
      // kept. Without the option the default of KeyStoreSettings stays.
      std::string v = value("--identity-key-store");
      if (v == "auto") {
        key_store.choice = tavrin::identity::KeyStoreChoice::Auto;
      } else if (v == "secret-service") {
        key_store.choice = tavrin::identity::KeyStoreChoice::SecretService;
      } else if (v == "key-file") {
        key_store.choice = tavrin::identity::KeyStoreChoice::KeyFile;
      } else {
        std::fprintf(stderr, "tavrin-headless: unknown key store %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--identity-key-file") {
      key_store.key_file = value("--identity-key-file");
    } else if (a == "--identity-keyring-bound") {
      key_store.secret_service_bound = std::chrono::milliseconds(std::stoll(value("--identity-keyring-bound")));
    } else if (a == "--no-builtin-isolated-computer-host") {
      // A switch without a value, so value() is not called and the next argument is read as an
      // option.
      config.builtin_isolated_computer_host = false;
    } else if (a == "--help" || a == "-h") {
      // Acts as soon as it is met: options after it are not looked at, while a bad option before
      // it has already ended the program with status 2.
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "tavrin-headless: unknown option %s\n", a.c_str());
      usage();
      return 2;
    }
  }
  // The updater reaches the test network's host names too, so one can stand for the update host.
  updater.connect_to = tavrin::tenant::curl_connect_to(test_network);
  // Has to follow the curl_connect_to() call above, because the move gives the network's contents
  // away and nothing may read test_network after it.
  tavrin::tenant::install_test_network(std::move(test_network));
  tavrin::identity::configure_key_store(key_store);
  // Only stores a factory; the backend is made when the callback is called. The settings are
  // captured by copy, so a change to `headless` after this line would have no effect.
  config.make_backend = [headless] { return tavrin::fw::make_headless_backend(headless); };
  config.make_plugins = [updater] {
    std::vector<std::unique_ptr<tavrin::fw::Plugin>> p;
    p.push_back(std::make_unique<NoWindowPlugin>("opener"));
    p.push_back(std::make_unique<NoWindowPlugin>("process"));
    p.push_back(tavrin::fw::updater::make_updater_plugin(updater));
    p.push_back(std::make_unique<NoWindowPlugin>("notification"));
    p.push_back(std::make_unique<NoWindowPlugin>("speech"));
    return p;
  };
  // Gives up config for good; the status of run() becomes the exit status of the program.
  return tavrin::lib::run(std::move(config));
}
