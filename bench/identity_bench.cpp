// identity_sign_event end to end through the command table: argument reading, the identity (a
// directory check and the file's metadata; the key pair is kept in memory while the file stays
// the same), the event id and the signature, per event. Run: build/bench/tavrin-bench-identity
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "framework/core/app.hpp"
#include "framework/core/headless.hpp"
#include "identity/key_store.hpp"
#include "lib/dispatch.hpp"

namespace {

using namespace tavrin;
namespace fs = std::filesystem;

struct Rig {
  fs::path root;
  std::unique_ptr<fw::AppCore> core;
  fw::AppHandle app;
  const lib::CommandEntry* entry = nullptr;

  explicit Rig(bool plain_file) {
    char tmpl[] = "/tmp/tavrin-bench-identity-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    root = tmpl;
    identity::KeyStoreSettings s;
    s.choice = identity::KeyStoreChoice::KeyFile;
    s.key_file = root / "state" / "key";
    identity::configure_key_store(s);
    fs::create_directories(root / "data");
    if (plain_file) {
      std::ofstream(root / "data" / "identity.json")
          << "{\n  \"secret_key_hex\": \"c90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b14e5c9\",\n"
             "  \"public_key_hex\": \"\"\n}";
    }
    fw::AppOptions options;
    options.data_dir = root / "data";
    options.worker_threads = 1;
    core = std::make_unique<fw::AppCore>(fw::AppContext{}, fw::make_headless_backend(), options);
    app = fw::AppHandle(core.get());
    for (const auto& e : lib::command_table()) {
      if (e.name == "identity_sign_event") entry = &e;
    }
    if (!entry) std::abort();
  }
  ~Rig() {
    core.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void sign_through_command(benchmark::State& state, bool plain_file) {
  Rig rig(plain_file);
  json::Value args = {{"request",
                       {{"kind", 9},
                        {"content", "Good morning everyone! The release notes for this week are in the shared folder."},
                        {"tags", json::Value::array({json::Value::array({"h", "b5c1a8e2d7f34a9c"})})},
                        {"created_at", 1765800000}}}};
  // An identity file is normally old: one changed just now is read again on every call until its
  // last change is two seconds back, and only then kept in memory.
  if (auto first = rig.entry->main(rig.app, args); !first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (auto _ : state) {
    auto r = rig.entry->main(rig.app, args);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IdentitySignEvent_Sealed(benchmark::State& state) { sign_through_command(state, false); }
void BM_IdentitySignEvent_PlainFile(benchmark::State& state) { sign_through_command(state, true); }
BENCHMARK(BM_IdentitySignEvent_Sealed);
BENCHMARK(BM_IdentitySignEvent_PlainFile);

}  // namespace
