// The window's speech recognition: how long the recognizer takes per second of speech, over WAV
// files that espeak-ng speaks when the benchmark starts (fed as fast as it takes them, not at the
// speed of speech). Each recognition includes its start: loading the model and building the
// pipeline. The counters: "ms_per_speech_s" (wall time per second of speech), "cpu_ms_per_speech_s"
// (the process's CPU time per second of speech: the figure on a busy machine), "speech_s" (the
// audio's length).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "framework/speech/recognizer.hpp"
#include "test/support/spoken_audio.hpp"

namespace {

namespace fs = std::filesystem;
using tavrin::fw::speech::AudioSource;
using tavrin::fw::speech::Recognition;
using tavrin::fw::speech::RecognitionEvents;
using tavrin::fw::speech::RecognitionOptions;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "tavrin-speech-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(work_dir(), ec);
    });
    return fs::path(tmpl);
  }();
  return dir;
}

// Its length in seconds (16 kHz mono 16-bit).
fs::path spoken(const std::string& name, const std::string& text, double& seconds) {
  fs::path out = work_dir() / (name + ".wav");
  if (!tavrin::testing::make_spoken_wav(out, text)) {
    std::fputs("speech bench: espeak-ng and sox are needed (scripts/install-deps.sh)\n", stderr);
    std::abort();
  }
  seconds = static_cast<double>(fs::file_size(out) - 44) / (16000.0 * 2);
  return out;
}

// CPU time of the whole process (the recognition runs on threads of its own), in ms.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void recognise(benchmark::State& state, const std::string& text) {
  double seconds = 0;
  const fs::path wav = spoken("speech" + std::to_string(text.size()), text, seconds);
  std::size_t finals = 0;
  std::chrono::steady_clock::duration spent{};
  const double cpu_began = process_cpu_ms();
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    RecognitionOptions options;
    options.source.kind = AudioSource::Kind::File;
    options.source.file = wav;
    RecognitionEvents events;
    events.on_result = [&](const std::string&, bool final) {
      if (final) ++finals;
    };
    events.on_end = [&] {
      std::lock_guard lk(m);
      ended = true;
      cv.notify_all();
    };
    auto r = Recognition::start(options, std::move(events));
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return ended; });
    spent += std::chrono::steady_clock::now() - began;
  }
  const double ms = std::chrono::duration<double, std::milli>(spent).count();
  const double speech = static_cast<double>(state.iterations()) * seconds;
  state.counters["speech_s"] = seconds;
  state.counters["ms_per_speech_s"] = ms / speech;
  state.counters["cpu_ms_per_speech_s"] = (process_cpu_ms() - cpu_began) / speech;
  state.counters["finals"] = benchmark::Counter(static_cast<double>(finals), benchmark::Counter::kAvgIterations);
}

void BM_Recognise_OneSentence(benchmark::State& state) { recognise(state, "send the weekly report to the sales team"); }
void BM_Recognise_Passage(benchmark::State& state) {
  recognise(state,
            "send the weekly report to the sales team. then book a meeting with the support team for "
            "thursday morning, and ask them to bring the numbers from last month. after that, write a "
            "short note to the board about the new customers, the open tickets and the plans for the "
            "next quarter. finally, remind everyone that the office is closed on monday.");
}

}  // namespace

BENCHMARK(BM_Recognise_OneSentence)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Recognise_Passage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
