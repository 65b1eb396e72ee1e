#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>

#include <boost/asio/post.hpp>

#include "base/curl/curl_library.hpp"
#include "config/app_context.hpp"
#include "cua/cua_manager.hpp"
#include "harness/harness_manager.hpp"
#include "host_http/curl_engine.hpp"
#include "host_http/host_sse_handle.hpp"
#include "kavel_ws/kavel_ws_handle.hpp"
#include "lib/dispatch.hpp"
#include "config/assets/page_assets.hpp"
#include "pairing/pairing_handle.hpp"

namespace tavrin::lib {
namespace {

void setup_hook(fw::AppHandle& app) {
  if (fw::Window* w = app.window("main")) {
    if (auto shown = w->show(); !shown) {
      std::fprintf(stderr, "murrow: failed to show main window: %s\n", shown.error().c_str());
    }
  }
  // libcurl is loaded now, on a worker: the start does not wait for it (the window has asked for
  // its page by now), nor does the page's first native request.
  boost::asio::post(app.cpu_executor(), [] { curl_library::load(); });
  auto status = app.state<harness::HarnessManager>().ensure_started();
  std::fprintf(stderr, "[harness] %s\n", status.message.c_str());
  std::fflush(stderr);
}

struct ContextJob {
  std::shared_ptr<const fw::Assets> assets;
  std::optional<fw::AppContext> context;
  std::string failure;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = config::build_app_context(job->assets ? job->assets : page_assets::embedded_assets());
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

// Builds the application record on a short-lived thread with an 8 MiB stack.
std::optional<fw::AppContext> build_context_on_big_stack(std::shared_ptr<const fw::Assets> assets) {
  ContextJob job;
  job.assets = std::move(assets);
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) != 0 ||
      pthread_create(&thread, &attr, build_context_thread, &job) != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return std::nullopt;
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n", job.failure.c_str());
    return std::nullopt;
  }
  return std::move(job.context);
}

}  // namespace

int run(RunConfig config) {
  fw::Builder builder;
  for (auto& p : config.make_plugins()) builder.plugin(std::move(p));
  harness::HarnessOptions harness_options;
  harness_options.builtin_isolated_computer_host = config.builtin_isolated_computer_host;
  builder.manage(std::make_shared<cua::CuaManager>())
      .manage(std::make_shared<harness::HarnessManager>(harness_options))
      .manage(std::make_shared<pairing::PairingHandle>())
      .manage(std::make_shared<kavel_ws::KavelWsHandle>())
      .manage(std::make_shared<host_http::HostSseHandle>());
  builder.setup(setup_hook).invoke_handler(dispatch_command);

  auto context = build_context_on_big_stack(std::move(config.assets));
  if (!context) return 101;

  std::unique_ptr<fw::AppCore> app;
  try {
    app = builder.build(std::move(*context), config.make_backend(), config.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return 101;
  }
  // Native HTTP runs on the runtime's loop; what is left of it at exit goes after the runtime has
  // stopped and before it is destroyed.
  host_http::CurlEngine::instance().run_on(app->runtime().make_strand());
  app->add_shutdown_hook([] { host_http::CurlEngine::shutdown_instance(); });
  return app->run();
}

}  // namespace tavrin::lib
