// CPU work that the program keeps off its main thread and event loop: the embedded page's files
// decompressed as they are served (on the runtime's CPU pool since the window asks for them there),
// and long URLs read by the native HTTP policy (on the pool past host_http::kPoolUrlBytes). The
// figures say how long each would hold up the thread it ran on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/assets/embedded_assets.hpp"
#include "config/assets/page_assets.hpp"
#include "host_http/url_policy.hpp"

namespace {

using namespace tavrin;

// Every file of the page, largest first: its request path served as the window serves it.
void BM_ServePageFile(benchmark::State& state) {
  auto record = page_assets::page_record();
  std::vector<std::pair<std::size_t, std::string>> files;
  for (const auto& e : record.files().entries) files.emplace_back(e.data_len, std::string(e.key_view()));
  std::sort(files.rbegin(), files.rend());
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= files.size()) {
    state.SkipWithError("no such file");
    return;
  }
  const std::string& key = files[index].second;
  auto server = page_assets::embedded_assets();
  std::size_t plain = 0;
  for (auto _ : state) {
    auto asset = server->resolve(key);
    plain = asset->bytes.size();
    benchmark::DoNotOptimize(asset);
  }
  state.SetLabel(key + " " + std::to_string(files[index].first) + " -> " + std::to_string(plain) + " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
}
BENCHMARK(BM_ServePageFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A native HTTP URL with a long query, judged by the URL policy.
void BM_CheckLongUrl(benchmark::State& state) {
  const std::string url = "http://127.0.0.1:8080/api/x?q=" + std::string(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    auto judged = host_http::check_host_http_url(url);
    if (!judged) state.SkipWithError(judged.error().c_str());
    benchmark::DoNotOptimize(judged);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * url.size()));
}
BENCHMARK(BM_CheckLongUrl)->Arg(1 << 10)->Arg(8 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
