#pragma once
// The framework plugin "speech": the page's speech recognition class (docs/bridge.md) starts,
// stops and aborts recognitions here and hears them through the event "speech-recognition". One
// recognition runs at a time, since there is one microphone; starting one aborts the one before.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/app.hpp"
#include "framework/speech/recognizer.hpp"

namespace tavrin::fw::speech {

inline constexpr const char* kSpeechEvent = "speech-recognition";

struct SpeechOptions {
  // Test builds only: instead of the microphone, recognitions hear this WAV file at the speed of
  // speech (a member who says it once, then stops) until one has given a final result from it or
  // heard it to its end; every later one hears silence.
  std::filesystem::path test_source;
  // How long a recognition's live source may stay without words (RecognitionOptions).
  std::chrono::milliseconds no_speech_timeout = RecognitionOptions{}.no_speech_timeout;
};

class SpeechService {
 public:
  explicit SpeechService(SpeechOptions options = {}) : options_(std::move(options)) {}
  ~SpeechService() { shutdown(); }

  // "start" {session, lang?, continuous?, interimResults?}, "stop" {session}, "abort" {session}.
  void invoke(AppHandle& app, PluginCall call, Responder responder);
  // Aborts the running recognition, if any (the page's document was replaced). Does not wait.
  void abort_all();
  // Aborts every recognition and waits for its end; later starts are refused.
  void shutdown();

 private:
  void start(AppHandle& app, const PluginCall& call, Responder responder);
  // Takes the recognitions that have ended, to be destroyed outside the lock.
  std::vector<std::unique_ptr<Recognition>> take_ended_locked();

  struct Running {
    std::string session;
    std::unique_ptr<Recognition> recognition;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  SpeechOptions options_;
  std::mutex m_;
  std::vector<Running> running_;  // the current one last; the ones before are being aborted
  bool test_source_heard_ = false;
  bool shut_down_ = false;
};

// The plugin, on a service the backend shares (it aborts recognition when the page changes).
std::unique_ptr<Plugin> make_speech_plugin(std::shared_ptr<SpeechService> service);

}  // namespace tavrin::fw::speech
